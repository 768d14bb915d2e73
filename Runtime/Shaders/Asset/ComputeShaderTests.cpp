#include "Runtime/Shaders/Asset/ComputeShader.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Shaders/Asset/Testing/ComputeRecordingDevice.h"
#include "Runtime/Shaders/Asset/Testing/ComputeTestSupport.h"
#include "Tools/ShaderWriter/StoredComputeShader.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
template<class T>
size_t ReadValue(T& value, const std::vector<uint8_t>& stored)
{
    const dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    value.Transfer(reader);
    return reader.GetCachedReader().End();
}

ComputeShaderResource Resource(const char* name, int32_t bindPoint)
{
    ComputeShaderResource resource;
    resource.name.Init(name);
    resource.bindPoint = bindPoint;
    return resource;
}

ComputeShaderParam Param(const char* name, int32_t offset, int32_t columns, int32_t rows = 1, int32_t arraySize = 0)
{
    ComputeShaderParam param;
    param.name.Init(name);
    param.offset = offset;
    param.colCount = columns;
    param.rowCount = rows;
    param.arraySize = arraySize;
    return param;
}

ComputeShaderCB Buffer(const char* name, int32_t byteSize, std::initializer_list<ComputeShaderParam> params)
{
    ComputeShaderCB buffer;
    buffer.name.Init(name);
    buffer.byteSize = byteSize;
    for (const ComputeShaderParam& param : params)
        buffer.params.push_back(param);
    return buffer;
}

ComputeShaderKernel Kernel(const char* name, std::initializer_list<const char*> buffersUsed)
{
    ComputeShaderKernel kernel = MakeGLSLComputeKernel(name, "code");
    int bindPoint = 0;
    for (const char* used : buffersUsed)
        kernel.cbs.push_back(Resource(used, bindPoint++));
    return kernel;
}

// A variant of every kind of field, for the round trips.
StoredComputeShader FullShader()
{
    StoredComputeShader stored;
    stored.name.assign("Tested/Compute");
    ComputeShaderVariant variant = MakeGLSLComputeVariant(kGfxLevelGL43, "CSMain", "#version 430\nvoid main() {}\n");
    ComputeShaderKernel& kernel = variant.kernels[0];
    kernel.threadGroupSize[0] = 64;
    kernel.threadGroupSize[1] = 2;
    kernel.threadGroupSize[2] = 1;
    kernel.cbs.push_back(Resource("Globals", 0));
    kernel.textures.push_back(Resource("_Input", 1));
    kernel.textures.back().generatedName.Init("_Input_gen");
    kernel.builtinSamplers.push_back(ComputeShaderBuiltinSampler{5, 2});
    kernel.inBuffers.push_back(Resource("Source", 3));
    kernel.outBuffers.push_back(Resource("Result", 4));
    kernel.outBuffers.back().counter = ComputeBufferCounter{7, 12};
    // A name never given: stored as the unset name's text.
    kernel.outBuffers.push_back(ComputeShaderResource());
    variant.kernels.push_back(MakeGLSLComputeKernel("Empty", ""));
    variant.kernels.back().code.clear();
    variant.constantBuffers.push_back(Buffer("Globals", 96, {Param("_Scale", 0, 1), Param("_Matrix", 32, 4, 4, 2)}));
    variant.resourcesResolved = true;
    stored.variants.push_back(variant);
    stored.variants.push_back(MakeGLSLComputeVariant(kGfxLevelES31, "Other", "x"));
    stored.variants.back().targetRenderer = kGfxRendererOpenGLES3x;
    return stored;
}

const bool g_ComputeShaderFactoryForTests = AddCoreClassHookInstallerForTests(&ComputeShader::InstallClassHooks);

class ComputeShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_ComputeShaderFactoryForTests;
        m_HadCompute = GetGraphicsCaps()->hasComputeShaders;
        GetGraphicsCaps()->hasComputeShaders = true;
    }
    void TearDown() override
    {
        DestroyShaders();
        SetGfxDevice(nullptr);
        GetGraphicsCaps()->hasComputeShaders = m_HadCompute;
    }

    // Before the device they were built on goes.
    void DestroyShaders()
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        m_Objects.clear();
    }

    ComputeShader* NewShader()
    {
        Object* object = Object::CreateByFactory(&g_ComputeShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        m_Objects.push_back(object);
        return static_cast<ComputeShader*>(object);
    }

    // A shader of the given variants, read from its stored form and built on the current device.
    ComputeShader* LoadShader(StoredComputeShader& stored)
    {
        ComputeShader* shader = NewShader();
        const std::vector<uint8_t> bytes = WriteValue(stored);
        const dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTest);
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*shader, false, data, kMemTest));
        shader->AfterLoad(0);
        return shader;
    }

    std::vector<Object*> m_Objects;
    bool m_HadCompute = false;
};

TEST_F(ComputeShaderTest, TheToolsTreeIsTheEngineClasssTree)
{
    ComputeShader* shader = NewShader();
    TypeTree engine(kMemTypeTree);
    TypeTreeGenerator generator(engine, 0, shader, sizeof(ComputeShader));
    shader->SerializeTypeTree(generator);
    StoredComputeShader stored;
    TypeTree tool(kMemTypeTree);
    GenerateValueTypeTree(stored, tool, 0);
    EXPECT_TRUE(TypeTreeEqual(engine.Root(), tool.Root()));
    EXPECT_STREQ("ComputeShader", engine.Root().Type());
}

TEST_F(ComputeShaderTest, PlainSwappedAndCheckedReadsGiveBackWhatWasStored)
{
    StoredComputeShader stored = FullShader();
    const std::vector<uint8_t> plain = WriteValue(stored);
    for (int kind = 0; kind < 3; ++kind)
    {
        ComputeShader* shader = NewShader();
        if (kind == 2)
        {
            const StoredObject file = StoreLikeAFile(stored);
            dynamic_array<uint8_t> bytes(file.stream.begin(), file.stream.end(), kMemTest);
            MemoryCacheReader cache(bytes);
            ASSERT_TRUE(SafeReadObject(*shader, file.tree.Root(), cache, file.start, file.size, 0));
        }
        else
        {
            const bool swapped = kind == 1;
            const std::vector<uint8_t> bytes = WriteValue(stored, swapped);
            const dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTest);
            EXPECT_EQ(bytes.size(), ReadInByteOrder(*shader, swapped, data, kMemTest));
        }
        StoredComputeShader again;
        again.name.assign(shader->GetName());
        again.variants = shader->GetVariants();
        EXPECT_EQ(plain, WriteValue(again)) << kind;
        const ComputeShaderKernel& kernel = shader->GetVariants()[0].kernels[0];
        EXPECT_EQ(-1, kernel.outBuffers[1].name.index) << kind;
        EXPECT_EQ(12, kernel.outBuffers[0].counter.offset) << kind;
        EXPECT_EQ(2u, kernel.threadGroupSize[1]) << kind;
    }
}

TEST_F(ComputeShaderTest, AKernelWithoutCodeStoresACountOfZero)
{
    ComputeShaderKernel kernel = MakeGLSLComputeKernel("K", "");
    kernel.code.clear();
    const std::vector<uint8_t> bytes = WriteValue(kernel);
    // The code's count, then the thread group size's count and its three values close the kernel.
    ASSERT_GE(bytes.size(), 20u);
    uint32_t codeCount = 1;
    uint32_t sizeCount = 0;
    memcpy(&codeCount, bytes.data() + bytes.size() - 20, 4);
    memcpy(&sizeCount, bytes.data() + bytes.size() - 16, 4);
    EXPECT_EQ(0u, codeCount);
    EXPECT_EQ(3u, sizeCount);
}

// A variant whose one kernel stores five thread group sizes, followed by a constant buffer.
struct FiveSizesKernel
{
    ComputeShaderKernel kernel;
    dynamic_array<uint32_t> sizes{kMemTest};

    static const char* GetTypeName() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(kernel.name, "name");
        transfer.Transfer(kernel.cbs, "cbs");
        transfer.Transfer(kernel.textures, "textures");
        transfer.Transfer(kernel.builtinSamplers, "builtinSamplers");
        transfer.Transfer(kernel.inBuffers, "inBuffers");
        transfer.Transfer(kernel.outBuffers, "outBuffers");
        ComputeKernelCodeField code{kernel.code};
        transfer.Transfer(code, "code", kComputeCodeMetaFlags);
        transfer.Transfer(sizes, "threadGroupSize");
    }
};

struct FiveSizesVariant
{
    int32_t renderer = kGfxRendererOpenGLCore;
    int32_t level = kGfxLevelGL43;
    dynamic_array<FiveSizesKernel> kernels{kMemTest};
    dynamic_array<ComputeShaderCB> buffers{kMemTest};
    bool resolved = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "targetRenderer");
        transfer.Transfer(level, "targetLevel");
        transfer.Transfer(kernels, "kernels");
        transfer.Transfer(buffers, "constantBuffers");
        transfer.Transfer(resolved, "resourcesResolved");
        transfer.Align();
    }
};

TEST_F(ComputeShaderTest, SizesPastTheThirdAreReadAndDropped)
{
    FiveSizesVariant stored;
    FiveSizesKernel& kernel = stored.kernels.emplace_back();
    kernel.kernel.name.Init("CSMain");
    for (uint32_t value : {8u, 4u, 2u, 99u, 98u})
        kernel.sizes.push_back(value);
    stored.buffers.push_back(Buffer("After", 16, {}));
    const std::vector<uint8_t> bytes = WriteValue(stored);

    ComputeShaderVariant read;
    EXPECT_EQ(bytes.size(), ReadValue(read, bytes));
    ASSERT_EQ(1u, read.kernels.size());
    EXPECT_EQ(8u, read.kernels[0].threadGroupSize[0]);
    EXPECT_EQ(4u, read.kernels[0].threadGroupSize[1]);
    EXPECT_EQ(2u, read.kernels[0].threadGroupSize[2]);
    ASSERT_EQ(1u, read.constantBuffers.size());
    EXPECT_STREQ("After", read.constantBuffers[0].name.GetName());
    EXPECT_EQ(16, read.constantBuffers[0].byteSize);
    EXPECT_TRUE(read.resourcesResolved);
}

TEST_F(ComputeShaderTest, TheRunningDevicesVariantIsChosenByTypeAndLevel)
{
    struct Case
    {
        int deviceType;
        int deviceLevel;
        std::vector<std::pair<int, int>> variants;
        size_t chosen;
        size_t variantsAfter;
    };
    const Case cases[] = {
        // The highest ES level below the device's; a desktop level is not of its family.
        {kGfxRendererOpenGLES3x, kGfxLevelES31, {{11, 1}, {11, 2}, {11, 5}}, 1, 3},
        {kGfxRendererOpenGLCore, kGfxLevelGL43, {{17, 10}, {17, 9}}, 0, 2},
        {kGfxRendererOpenGLCore, kGfxLevelGL43, {{17, 6}, {17, 9}, {17, 8}}, 1, 3},
        // Only an ES level: none fits, an empty one is appended.
        {kGfxRendererOpenGLCore, kGfxLevelGL43, {{17, 3}}, 1, 2},
        {kGfxRendererNull, 7, {{4, 2}, {4, 9}}, 0, 2},
        {kGfxRendererNull, 0, {{17, 10}, {4, 5}}, 1, 2},
    };
    for (const Case& c : cases)
    {
        ComputeRecordingDevice device(c.deviceType, c.deviceLevel);
        SetGfxDevice(&device);
        ComputeShader* shader = NewShader();
        for (const std::pair<int, int>& v : c.variants)
        {
            ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
            variant.targetRenderer = v.first;
            variant.targetLevel = v.second;
        }
        ComputeShaderVariant& active = shader->GetActiveVariant();
        EXPECT_EQ(&shader->GetVariants()[c.chosen], &active) << c.deviceType << " " << c.chosen;
        EXPECT_EQ(c.variantsAfter, shader->GetVariants().size()) << c.deviceType << " " << c.chosen;
        if (c.chosen >= c.variants.size())
        {
            EXPECT_EQ(c.deviceType, active.targetRenderer);
            EXPECT_EQ(c.deviceLevel, active.targetLevel);
            LogCapture log;
            EXPECT_EQ(-1, shader->FindKernel(Name("CSMain")));
            EXPECT_EQ(1, log.Count("Kernel 'CSMain' not found"));
            // Found again, not appended twice.
            EXPECT_EQ(c.variantsAfter, shader->GetVariants().size());
        }
        DestroyShaders();
        SetGfxDevice(nullptr);
    }
}

TEST_F(ComputeShaderTest, AnExplicitGLVariantMatchesOnlyItsExactLevel)
{
    ComputeShader* shader = NewShader();
    for (int level : {static_cast<int>(kGfxLevelGL41), static_cast<int>(kGfxLevelGL43)})
    {
        ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
        variant.targetRenderer = kGfxRendererOpenGLCore;
        variant.targetLevel = level;
    }
    EXPECT_EQ(&shader->GetVariants()[1], &shader->FindVariant(kGfxRendererOpenGLCore, kGfxLevelGL43));
    ComputeShaderVariant& added = shader->FindVariant(kGfxRendererOpenGLCore, kGfxLevelGL42);
    EXPECT_EQ(3u, shader->GetVariants().size());
    EXPECT_EQ(kGfxLevelGL42, added.targetLevel);
}

TEST_F(ComputeShaderTest, PackedSizesFollowTheBufferLayout)
{
    struct Case
    {
        ComputeShaderParam param;
        int64_t bytes;
    };
    const Case cases[] = {
        {Param("float2", 0, 2), 8},
        {Param("float[3]", 0, 1, 1, 3), 48},
        {Param("float3x4", 0, 4, 3), 64},
        {Param("float4x4[3]", 0, 4, 4, 3), 192},
        {Param("negative", 0, -4, 1, -2), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, GetComputeParamPackedSize(c.param)) << c.param.name.GetName();
}

class ComputeShaderValuesTest : public ComputeShaderTest
{
protected:
    void SetUp() override
    {
        ComputeShaderTest::SetUp();
        SetGfxDevice(&device);
        StoredComputeShader stored;
        stored.name.assign("Tested/Values");
        ComputeShaderVariant& variant = stored.variants.emplace_back();
        variant.targetRenderer = kGfxRendererNull;
        variant.kernels.push_back(Kernel("UsesOneAndThree", {"B1", "B3"}));
        variant.kernels.push_back(Kernel("UsesZero", {"B0"}));
        variant.constantBuffers.push_back(
            Buffer("B0", 32, {Param("_Pair", 0, 2), Param("_Shared", 8, 1), Param("_Vector", 16, 4)}));
        variant.constantBuffers.push_back(Buffer("B1", 16, {Param("_Shared", 0, 1), Param("_One", 4, 1)}));
        variant.constantBuffers.push_back(Buffer("B2", 16, {}));
        // The last buffer, so that a write past it leaves the block.
        variant.constantBuffers.push_back(Buffer("B3", 16, {Param("_Edge", 12, 4), Param("_Outside", 16, 1)}));
        shader = LoadShader(stored);
    }

    const float* Floats(int buffer) const
    {
        return reinterpret_cast<const float*>(shader->GetConstantBufferData() +
                                              shader->GetConstantBufferOffsets()[buffer]);
    }

    ComputeRecordingDevice device{kGfxRendererNull, 0};
    ComputeShader* shader = nullptr;
};

TEST_F(ComputeShaderValuesTest, AValueCopiesAtMostItsPackedSizeAndNeverPastItsBuffer)
{
    ASSERT_EQ(4, shader->GetConstantBufferCount());
    ASSERT_EQ(80, shader->GetConstantBufferTotalSize());
    const float eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    shader->SetValueParam(Name("_Pair"), sizeof(eight), eight);
    EXPECT_EQ(1.0f, Floats(0)[0]);
    EXPECT_EQ(2.0f, Floats(0)[1]);
    EXPECT_EQ(0.0f, Floats(0)[2]);

    const float four[4] = {1, 2, 3, 4};
    shader->SetValueParam(Name("_Vector"), sizeof(four), four);
    const float one = 9;
    shader->SetValueParam(Name("_Vector"), sizeof(one), &one);
    EXPECT_EQ(9.0f, Floats(0)[4]);
    EXPECT_EQ(2.0f, Floats(0)[5]);
    EXPECT_EQ(4.0f, Floats(0)[7]);

    // The first buffer that lists the name takes it.
    const float shared = 5;
    shader->SetValueParam(Name("_Shared"), sizeof(shared), &shared);
    EXPECT_EQ(5.0f, Floats(0)[2]);
    EXPECT_EQ(0.0f, Floats(1)[0]);
    EXPECT_EQ(1u, shader->GetConstantBufferDirtyMask());

    // Four bytes of the float4 fit; the offset outside the buffer writes nothing.
    shader->SetValueParam(Name("_Edge"), sizeof(four), four);
    EXPECT_EQ(1.0f, Floats(3)[3]);
    shader->SetValueParam(Name("_Outside"), sizeof(four), four);
    EXPECT_EQ(0.0f, Floats(3)[0]);
}

TEST_F(ComputeShaderValuesTest, ADispatchUploadsAndClearsOnlyTheBuffersItsKernelUses)
{
    const float value = 1;
    for (const char* name : {"_Pair", "_One", "_Edge"})
        shader->SetValueParam(Name(name), sizeof(value), &value);
    EXPECT_EQ(0b1011u, shader->GetConstantBufferDirtyMask());

    ASSERT_TRUE(shader->Dispatch(0, 2, 1, 1));
    ASSERT_EQ(1u, device.uploadMasks.size());
    EXPECT_EQ(32u, device.uploadedBytes);
    EXPECT_EQ(0b0001u, shader->GetConstantBufferDirtyMask());
    ASSERT_TRUE(shader->Dispatch(1, 1, 1, 1));
    EXPECT_EQ(64u, device.uploadedBytes);
    EXPECT_EQ(0u, shader->GetConstantBufferDirtyMask());
    ASSERT_EQ(2u, device.dispatches.size());
    EXPECT_EQ((std::vector<int>{2, 1, 1}), device.dispatches[0]);
}

TEST_F(ComputeShaderTest, BindingsFillTheirEntriesAndAnOutEntryKnowsWhatItHolds)
{
    ComputeRecordingDevice device(kGfxRendererNull, 0);
    SetGfxDevice(&device);
    StoredComputeShader stored;
    ComputeShaderVariant& variant = stored.variants.emplace_back();
    variant.targetRenderer = kGfxRendererNull;
    ComputeShaderKernel& kernel = variant.kernels.emplace_back(Kernel("CSMain", {}));
    kernel.textures.push_back(Resource("_Tex", 0));
    kernel.textures.push_back(Resource("_Tex", 1));
    kernel.inBuffers.push_back(Resource("_Buf", 2));
    kernel.inBuffers.push_back(Resource("_Buf", 3));
    kernel.outBuffers.push_back(Resource("_Out", 5));
    ComputeShader* shader = LoadShader(stored);

    EXPECT_TRUE(shader->SetTexture(0, Name("_Tex"), 7, 3));
    EXPECT_TRUE(shader->SetBuffer(0, Name("_Buf"), 9));
    const ComputeKernelState* state = shader->GetKernelState(0);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(7u, state->textureIds[0]);
    EXPECT_EQ(7u, state->textureIds[1]);
    EXPECT_EQ(3, state->textureDimensions[1]);
    EXPECT_EQ(9u, state->inBufferHandles[0]);
    EXPECT_EQ(0u, state->inBufferHandles[1]);

    shader->SetTexture(0, Name("_Out"), 4, 2);
    EXPECT_EQ(5u | kComputeOutTextureBit, state->outBindPoints[0]);
    shader->SetBuffer(0, Name("_Out"), 11);
    EXPECT_EQ(5u, state->outBindPoints[0]);
    EXPECT_EQ(11u, state->outBufferHandles[0]);

    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1));
    ASSERT_EQ(1u, device.sections.size());
    const ComputeResourceSections& sent = device.sections[0];
    EXPECT_EQ(2, sent.textureCount);
    EXPECT_EQ(2, sent.inBufferCount);
    EXPECT_EQ(1, sent.outCount);
    EXPECT_EQ(0, sent.builtinSamplerCount);
    EXPECT_EQ(11u, sent.outBufferIds[0]);
    DestroyShaders();
}

TEST_F(ComputeShaderTest, BadIndicesMissingProgramsAndMissingSupportAreRefusedWithTheirMessages)
{
    ComputeRecordingDevice device(kGfxRendererNull, 0);
    SetGfxDevice(&device);
    StoredComputeShader stored;
    ComputeShaderVariant& variant = stored.variants.emplace_back();
    variant.targetRenderer = kGfxRendererNull;
    variant.kernels.push_back(MakeGLSLComputeKernel("NoCode", ""));
    variant.kernels.back().code.clear();
    ComputeShader* shader = LoadShader(stored);

    LogCapture log;
    for (int index : {-1, 1})
    {
        EXPECT_FALSE(shader->Dispatch(index, 1, 1, 1));
        EXPECT_FALSE(shader->SetBuffer(index, Name("_Buf"), 1));
        EXPECT_FALSE(shader->SetTexture(index, Name("_Tex"), 1, 2));
        EXPECT_EQ(2, log.Count("Kernel index (" + std::to_string(index) + ") out of range"));
    }
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ(1, log.Count("Kernel at index (0) is invalid"));

    GetGraphicsCaps()->hasComputeShaders = false;
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ(1, log.Count("Platform does not support compute shaders"));
    EXPECT_FALSE(shader->PrepareKernelIfSupported(0));
    EXPECT_EQ(6u, log.Entries().size());
    EXPECT_TRUE(device.dispatches.empty());
    DestroyShaders();
}

TEST_F(ComputeShaderTest, ListsLongerThanTheTablesAreCutTo16WithOneError)
{
    ComputeRecordingDevice device(kGfxRendererNull, 0);
    SetGfxDevice(&device);
    StoredComputeShader stored;
    stored.name.assign("Tested/Long");
    ComputeShaderVariant& variant = stored.variants.emplace_back();
    variant.targetRenderer = kGfxRendererNull;
    ComputeShaderKernel& kernel = variant.kernels.emplace_back(Kernel("CSMain", {}));
    for (int i = 0; i < 17; ++i)
    {
        kernel.textures.push_back(Resource("_Tex", i));
        variant.constantBuffers.push_back(Buffer("B", 4, {}));
    }
    LogCapture log;
    ComputeShader* shader = LoadShader(stored);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("'Tested/Long'"));
    EXPECT_EQ(16, shader->GetConstantBufferCount());
    EXPECT_EQ(64, shader->GetConstantBufferTotalSize());

    // Every one of the 16 kept entries takes a texture of that name; nothing writes past them.
    shader->SetTexture(0, Name("_Tex"), 3, 2);
    EXPECT_EQ(3u, shader->GetKernelState(0)->textureIds[15]);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ(16, device.sections[0].textureCount);
    DestroyShaders();
}

TEST_F(ComputeShaderTest, LooseValuesGoToEveryKernelThatHasThem)
{
    // The device reports one value outside the buffers for each kernel.
    class LooseDevice : public ComputeRecordingDevice
    {
    public:
        LooseDevice() : ComputeRecordingDevice(kGfxRendererNull, 0) {}
        void ResolveComputeProgramResources(ComputeProgramHandle, ComputeShaderKernel&, dynamic_array<ComputeShaderCB>&,
                                            dynamic_array<ComputeShaderParam>& looseParams, bool) override
        {
            looseParams.push_back(Param("_Count", ++location, 1));
        }
        int32_t location = 0;
    } device;
    SetGfxDevice(&device);
    StoredComputeShader stored;
    ComputeShaderVariant& variant = stored.variants.emplace_back();
    variant.targetRenderer = kGfxRendererNull;
    variant.kernels.push_back(Kernel("A", {}));
    variant.kernels.push_back(Kernel("B", {}));
    ComputeShader* shader = LoadShader(stored);
    const int32_t count = 3;
    EXPECT_TRUE(shader->SetValueParam(Name("_Count"), sizeof(count), &count));
    ASSERT_EQ(2u, device.uniforms.size());
    EXPECT_EQ(1, device.uniforms[0].first);
    EXPECT_EQ(2, device.uniforms[1].first);
    EXPECT_EQ(sizeof(count), device.uniforms[1].second);
    DestroyShaders();
}
} // namespace
