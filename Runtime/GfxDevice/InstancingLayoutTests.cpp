// Instancing layouts built from parameter tables (the smallest array, the built-in arrays, a name
// declared per instance and uniform), and the batches of an instanced draw on a device that keeps
// what it was handed.
#include "Runtime/GfxDevice/InstancingLayout.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Testing/SheetArrays.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
class InstancingLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        objectToWorld = GetInstancingObjectToWorldName();
        worldToObject = GetInstancingWorldToObjectName();
        color = PropertyNameToIndex("_InstanceColor");
        glossiness = PropertyNameToIndex("_InstanceGloss");
        tint = PropertyNameToIndex("_InstanceTint");
        bend = PropertyNameToIndex("_InstanceBend");
        shared = PropertyNameToIndex("_SharedColor");
    }

    // A stage with one per-instance buffer, and its ordinary buffer when it has uniforms.
    struct Value
    {
        int32_t name;
        int32_t arraySize;
        int columns; // 16: a matrix
    };
    static std::unique_ptr<GpuProgramParameters> Stage(std::initializer_list<Value> perInstance,
                                                       std::initializer_list<Value> uniforms = {})
    {
        std::unique_ptr<GpuProgramParameters> stage(new GpuProgramParameters(kMemShader));
        const int instancing = stage->AddConstantBuffer("ZanthInstancing_Props", PropertyNameToIndex("ZanthInstancing_Props"),
                                                        4096, 0);
        const int ordinary = stage->AddConstantBuffer("Globals", PropertyNameToIndex("Globals"), 256, 1);
        for (const Value& value : perInstance)
            Add(*stage, value, instancing);
        for (const Value& value : uniforms)
            Add(*stage, value, ordinary);
        stage->MakeReady();
        return stage;
    }
    static void Add(GpuProgramParameters& stage, const Value& value, int buffer)
    {
        if (value.columns == 16)
            stage.AddMatrixParam(value.name, 0, value.arraySize, 0, 4, 4, buffer, nullptr);
        else
            stage.AddVectorParam(value.name, 0, value.arraySize, 0, value.columns, buffer, nullptr);
    }

    int32_t objectToWorld = -1;
    int32_t worldToObject = -1;
    int32_t color = -1;
    int32_t glossiness = -1;
    int32_t tint = -1;
    int32_t bend = -1;
    int32_t shared = -1;
};

TEST_F(InstancingLayoutTest, BuildTakesTheSmallestArrayAndCountsTheBuiltinArrays)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<Value>> perInstance;
        uint32_t maximum;
        uint32_t perInstanceCount;
        uint32_t bytesPerInstance;
        size_t listed;
    };
    const int32_t o2w = objectToWorld;
    const int32_t w2o = worldToObject;
    const Case cases[] = {
        {"no per-instance arrays", {{}, {}}, 0, 0, 0, 0},
        {"a plain value in the instancing buffer", {{{color, 0, 4}}}, 0, 0, 0, 0},
        {"500 and 250 in two stages", {{{o2w, 500, 16}}, {{color, 250, 4}}}, 250, 2, 64 + 16, 1},
        {"only the object-to-world array", {{{o2w, 500, 16}}}, 500, 1, 64, 0},
        {"both transform arrays and a float", {{{o2w, 125, 16}, {w2o, 125, 16}, {glossiness, 125, 1}}}, 125, 3,
         64 + 64 + 4, 1},
        {"a matrix of the pass's own", {{{bend, 64, 16}}}, 64, 1, 64, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<std::unique_ptr<GpuProgramParameters>> stages;
        const GpuProgramParameters* tables[kShaderStageCount] = {};
        for (size_t i = 0; i < c.perInstance.size(); ++i)
        {
            std::unique_ptr<GpuProgramParameters> stage(new GpuProgramParameters(kMemShader));
            const int buffer = stage->AddConstantBuffer("ZanthInstancing_Props", 9, 8192, 0);
            for (const Value& value : c.perInstance[i])
                Add(*stage, value, buffer);
            stage->MakeReady();
            tables[i] = stage.get();
            stages.push_back(std::move(stage));
        }
        InstancingLayout layout;
        layout.Build(tables);
        EXPECT_EQ(c.maximum, layout.maxInstanceCount) << c.name;
        EXPECT_EQ(c.perInstanceCount, layout.perInstancePropertyCount) << c.name;
        EXPECT_EQ(c.bytesPerInstance, layout.bytesPerInstance) << c.name;
        EXPECT_EQ(c.listed, layout.properties.size()) << c.name;
    }
}

TEST_F(InstancingLayoutTest, ANamePerInstanceInOneStageAndUniformInAnotherStaysPerInstance)
{
    const std::unique_ptr<GpuProgramParameters> vertex = Stage({{objectToWorld, 250, 16}, {color, 250, 4}});
    const std::unique_ptr<GpuProgramParameters> fragment = Stage({}, {{color, 0, 4}, {shared, 0, 4}});
    const GpuProgramParameters* tables[kShaderStageCount] = {vertex.get(), fragment.get()};
    InstancingLayout layout;
    layout.Build(tables);
    ASSERT_EQ(2u, layout.properties.size());
    for (size_t i = 0; i < layout.properties.size(); ++i)
    {
        const InstancingProperty& property = layout.properties[i];
        if (i > 0)
        {
            EXPECT_LT(layout.properties[i - 1].nameIndex, property.nameIndex);
        }
        EXPECT_EQ(property.nameIndex == color ? kInstancingPropertyVector : kInstancingPropertyUniform, property.kind);
    }
    EXPECT_TRUE(layout.usesObjectToWorldArray);
    EXPECT_FALSE(layout.usesWorldToObjectArray);

    layout.Reset();
    EXPECT_EQ(0u, layout.maxInstanceCount);
    EXPECT_TRUE(layout.properties.empty());
    EXPECT_FALSE(layout.usesObjectToWorldArray);
}

TEST_F(InstancingLayoutTest, AnInstanceSheetHasAnArrayForEveryPerInstanceValueAndOnlySharedValuesBreakAFit)
{
    const std::unique_ptr<GpuProgramParameters> vertex =
        Stage({{objectToWorld, 250, 16}, {worldToObject, 250, 16}, {color, 250, 4}, {glossiness, 250, 1}});
    const std::unique_ptr<GpuProgramParameters> fragment = Stage({}, {{shared, 0, 4}});
    const GpuProgramParameters* tables[kShaderStageCount] = {vertex.get(), fragment.get()};
    InstancingLayout layout;
    layout.Build(tables);

    ShaderPropertySheet* sheet = layout.CreateInstanceSheet(7);
    EXPECT_EQ(1, sheet->GetRefCount());
    EXPECT_EQ(4, sheet->GetPropertyCount());
    const std::pair<ShaderPropertyKind, int32_t> arrays[] = {{kShaderPropertyFloat, glossiness},
                                                             {kShaderPropertyVector, color},
                                                             {kShaderPropertyMatrix, objectToWorld},
                                                             {kShaderPropertyMatrix, worldToObject}};
    for (const auto& [kind, name] : arrays)
    {
        const int index = sheet->Find(kind, name);
        int count = 0;
        ASSERT_GE(index, 0) << name;
        EXPECT_NE(nullptr, sheet->GetArrayAt(index, &count));
        EXPECT_EQ(7, count) << name;
    }
    EXPECT_EQ(7u * layout.bytesPerInstance, sheet->GetValueByteSize()) << "the values fill the reservation exactly";
    sheet->Release();

    struct Case
    {
        const char* name;
        std::vector<int32_t> floats;
        bool fits;
    } cases[] = {
        {"only per-instance values", {glossiness}, true},
        {"a name the programs do not read", {bend}, true},
        {"a value the programs share between instances", {glossiness, shared}, false},
    };
    EXPECT_TRUE(layout.SheetFits(nullptr));
    for (const Case& c : cases)
    {
        ShaderPropertySheet block(kMemShader);
        for (int32_t name : c.floats)
            block.SetFloat(name, 1.0f);
        EXPECT_EQ(c.fits, layout.SheetFits(&block)) << c.name;
    }
}

TEST_F(InstancingLayoutTest, DefaultMatricesComeFromTheMaterialAtTheOffsetOrFromTheFallback)
{
    ShaderPropertySheet material(kMemShader);
    material.SetFloat(glossiness, 3.0f);
    Matrix4x4f warp = Matrix4x4f::kIdentity;
    warp.Get(1, 3) = 42.0f;
    material.SetMatrix(bend, warp.GetPtr());
    InstancingLayout layout;
    layout.materialProperties = &material;
    const int index = material.Find(kShaderPropertyMatrix, bend);
    ASSERT_GE(index, 0);
    const int offset = static_cast<int>(material.GetDescriptorAt(index) & ShaderPropertySheet::kValueOffsetMask);
    Matrix4x4f fallback = Matrix4x4f::kIdentity;
    fallback.Get(0, 3) = -1.0f;

    Matrix4x4f out[3];
    layout.FillDefaultMatrices(out, 3, offset, fallback);
    for (const Matrix4x4f& m : out)
        EXPECT_EQ(0, memcmp(m.GetPtr(), warp.GetPtr(), sizeof(m.m_Data)));
    layout.FillDefaultMatrices(out, 2, -1, fallback);
    EXPECT_EQ(-1.0f, out[0].Get(0, 3));
    EXPECT_EQ(-1.0f, out[1].Get(0, 3));
    EXPECT_EQ(42.0f, out[2].Get(1, 3)) << "only count matrices are written";
}

// Keeps a copy of every sheet it is handed and every draw range.
class InstancedDrawDevice : public NullGfxDevice
{
public:
    struct Handed
    {
        const ShaderPropertySheet* address;
        std::unique_ptr<ShaderPropertySheet> copy;
    };
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        shared.push_back(Handed{&sheet, std::unique_ptr<ShaderPropertySheet>(new ShaderPropertySheet(kMemShader, sheet))});
        order.push_back('s');
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        copied.push_back(std::unique_ptr<ShaderPropertySheet>(new ShaderPropertySheet(kMemShader, sheet)));
        order.push_back('c');
    }
    void DrawBuffers(GfxBuffer*, const VertexStream*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const void*) override
    {
        for (int i = 0; i < rangeCount; ++i)
            draws.push_back(ranges[i]);
        order.push_back('d');
    }

    std::vector<Handed> shared;
    std::vector<std::unique_ptr<ShaderPropertySheet>> copied;
    std::vector<DrawBuffersRange> draws;
    std::string order;
};

class InstancedDrawTest : public InstancingLayoutTest
{
protected:
    void SetUp() override
    {
        InstancingLayoutTest::SetUp();
        SetGfxDevice(&device);
    }
    void TearDown() override { SetGfxDevice(nullptr); }

    static Matrix4x4f Translation(float x)
    {
        Matrix4x4f matrix = Matrix4x4f::kIdentity;
        matrix.Get(0, 3) = x;
        return matrix;
    }

    InstancedDrawDevice device;
    DrawBuffersRange range = {0, 0, 36, 0, 0, 24, 0, 0};
};

TEST_F(InstancedDrawTest, ALongColourArrayIsHandedOverFirstAndCopiedPaddedLater)
{
    const std::unique_ptr<GpuProgramParameters> vertex = Stage({{objectToWorld, 500, 16}, {color, 500, 4}});
    const GpuProgramParameters* tables[kShaderStageCount] = {vertex.get()};
    InstancingLayout layout;
    layout.Build(tables);
    ShaderPropertySheet material(kMemShader);
    const float materialColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    material.SetVector(color, materialColor);
    layout.materialProperties = &material;

    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 1000; ++i)
        matrices.push_back(Translation(static_cast<float>(i)));
    std::vector<float> colors;
    for (int i = 0; i < 600; ++i)
        colors.insert(colors.end(), {static_cast<float>(i), 0.0f, 0.0f, 1.0f});
    ShaderPropertySheet block(kMemShader);
    block.SetArrayProperty(objectToWorld, kShaderPropertyMatrix, matrices.data(), 64, 1000);
    block.SetArrayProperty(color, kShaderPropertyVector, colors.data(), 16, 600);

    layout.DrawMeshInstanced(block, nullptr, nullptr, 0, nullptr, range, nullptr);

    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(500u, device.draws[0].instanceCount);
    EXPECT_EQ(500u, device.draws[1].instanceCount);
    EXPECT_EQ(36u, device.draws[1].indexCount);
    EXPECT_EQ("csdsd", device.order);
    // Every batch counts from instance 0.
    ASSERT_EQ(1u, device.copied.size());
    const int base = device.copied[0]->Find(kShaderPropertyFloat, GetInstancingBaseInstanceName());
    ASSERT_GE(base, 0);
    EXPECT_EQ(0.0f, device.copied[0]->GetFloatAt(base));
    // Batch 1: the block itself.
    ASSERT_EQ(2u, device.shared.size());
    EXPECT_EQ(&block, device.shared[0].address);
    // Batch 2: colours 500 to 599, then the material's colour; the matrices from 500 on.
    const ShaderPropertySheet& second = *device.shared[1].copy;
    const std::vector<float> secondColors = SheetArrayFloats(second, kShaderPropertyVector, color);
    ASSERT_EQ(500u * 4, secondColors.size());
    EXPECT_EQ(500.0f, secondColors[0]);
    EXPECT_EQ(599.0f, secondColors[99 * 4]);
    for (int component = 0; component < 4; ++component)
    {
        EXPECT_EQ(materialColor[component], secondColors[100 * 4 + component]);
        EXPECT_EQ(materialColor[component], secondColors[499 * 4 + component]);
    }
    const std::vector<float> secondMatrices = SheetArrayFloats(second, kShaderPropertyMatrix, objectToWorld);
    ASSERT_EQ(500u * 16, secondMatrices.size());
    EXPECT_EQ(500.0f, secondMatrices[12]);
    EXPECT_EQ(999.0f, secondMatrices[499 * 16 + 12]);
}

TEST_F(InstancedDrawTest, MissingPropertiesComeFromTheMaterialOrAreZeroAndInversesFollowTheMatrices)
{
    const std::unique_ptr<GpuProgramParameters> vertex =
        Stage({{objectToWorld, 250, 16}, {worldToObject, 250, 16}, {tint, 250, 4}, {bend, 250, 16}});
    const GpuProgramParameters* tables[kShaderStageCount] = {vertex.get()};
    InstancingLayout layout;
    layout.Build(tables);
    ShaderPropertySheet material(kMemShader);
    const float materialTint[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    material.SetVector(tint, materialTint);
    layout.materialProperties = &material;

    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 600; ++i)
        matrices.push_back(Translation(static_cast<float>(i + 1)));
    ShaderPropertySheet block(kMemShader);
    block.SetArrayProperty(objectToWorld, kShaderPropertyMatrix, matrices.data(), 64, 600);

    layout.DrawMeshInstanced(block, nullptr, nullptr, 0, nullptr, range, nullptr);

    // Three batches of 250, 250 and 100 after one sheet of what the block lacks.
    ASSERT_EQ(3u, device.draws.size());
    EXPECT_EQ(250u, device.draws[0].instanceCount);
    EXPECT_EQ(250u, device.draws[1].instanceCount);
    EXPECT_EQ(100u, device.draws[2].instanceCount);
    ASSERT_EQ(5u, device.shared.size());
    const ShaderPropertySheet& missing = *device.shared[0].copy;
    const std::vector<float> tints = SheetArrayFloats(missing, kShaderPropertyVector, tint);
    ASSERT_EQ(250u * 4, tints.size());
    EXPECT_EQ(0.5f, tints[249 * 4 + 2]);
    const std::vector<float> bends = SheetArrayFloats(missing, kShaderPropertyMatrix, bend);
    ASSERT_EQ(250u * 16, bends.size());
    for (float value : bends)
        EXPECT_EQ(0.0f, value);
    // The block goes over in the first batch, with a sheet of inverses beside it; later batches
    // bring their own matrices and inverses.
    EXPECT_EQ(&block, device.shared[1].address);
    const std::vector<float> firstInverses = SheetArrayFloats(*device.shared[2].copy, kShaderPropertyMatrix, worldToObject);
    ASSERT_EQ(250u * 16, firstInverses.size());
    EXPECT_EQ(-1.0f, firstInverses[12]);
    EXPECT_EQ(-250.0f, firstInverses[249 * 16 + 12]);
    const ShaderPropertySheet& last = *device.shared[4].copy;
    const std::vector<float> lastMatrices = SheetArrayFloats(last, kShaderPropertyMatrix, objectToWorld);
    const std::vector<float> lastInverses = SheetArrayFloats(last, kShaderPropertyMatrix, worldToObject);
    ASSERT_EQ(100u * 16, lastMatrices.size());
    ASSERT_EQ(100u * 16, lastInverses.size());
    EXPECT_EQ(501.0f, lastMatrices[12]);
    EXPECT_EQ(-600.0f, lastInverses[99 * 16 + 12]);
}

TEST_F(InstancedDrawTest, NothingIsDrawnWithoutMatricesOrWithoutAMaximum)
{
    const std::unique_ptr<GpuProgramParameters> vertex = Stage({{objectToWorld, 250, 16}});
    const std::unique_ptr<GpuProgramParameters> plain = Stage({}, {{shared, 0, 4}});
    const GpuProgramParameters* instanced[kShaderStageCount] = {vertex.get()};
    const GpuProgramParameters* notInstanced[kShaderStageCount] = {plain.get()};
    InstancingLayout layout;
    layout.Build(instanced);
    ShaderPropertySheet empty(kMemShader);
    layout.DrawMeshInstanced(empty, nullptr, nullptr, 0, nullptr, range, nullptr);
    EXPECT_TRUE(device.draws.empty());

    const Matrix4x4f one = Matrix4x4f::kIdentity;
    ShaderPropertySheet block(kMemShader);
    block.SetArrayProperty(objectToWorld, kShaderPropertyMatrix, &one, 64, 1);
    layout.Build(notInstanced);
    layout.DrawMeshInstanced(block, nullptr, nullptr, 0, nullptr, range, nullptr);
    EXPECT_TRUE(device.draws.empty());
}
} // namespace
