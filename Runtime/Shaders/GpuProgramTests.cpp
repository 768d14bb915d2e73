#include "Runtime/Shaders/GpuProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace
{
const char* const kUnrecognisedType =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from "
    "an old Zanth version.";

int g_ProgramsDestroyed = 0;
class CountedProgram : public GpuProgram
{
public:
    CountedProgram() : GpuProgram(kMemShader) {}
    ~CountedProgram() override { ++g_ProgramsDestroyed; }
};

GpuProgram* NewCountedProgram()
{
    void* storage = AllocateOrEndProcess(sizeof(CountedProgram), alignof(CountedProgram), kMemShader, __FILE__, __LINE__);
    return new (storage) CountedProgram();
}

std::vector<int> g_MakerTypes;
GpuProgram* RecordingMaker(int programType, const uint8_t*, size_t, GpuProgramCreateOutput& output)
{
    g_MakerTypes.push_back(programType);
    output.CreateScratchWord() = 0x1F;
    return NewCountedProgram();
}

TEST(GpuProgramFactory, TypesTwoToEightGoToTheMakerOthersGiveNoneAndUnknownOnesWarn)
{
    struct Case
    {
        int type;
        bool reachesMaker;
        bool warns;
    };
    const Case cases[] = {{0, false, true},   {1, false, false},  {2, true, false},   {5, true, false},
                          {8, true, false},   {9, false, false},  {12, false, false}, {25, false, false},
                          {26, false, true},  {-1, false, true},  {1000, false, true}};
    for (const Case& c : cases)
    {
        g_MakerTypes.clear();
        g_ProgramsDestroyed = 0;
        LogCapture log;
        GpuProgramCreateOutput output;
        GpuProgram* program = CreateGpuProgramOfType(c.type, nullptr, 0, output, &RecordingMaker);
        EXPECT_EQ(c.reachesMaker, program != nullptr) << c.type;
        EXPECT_EQ(c.reachesMaker ? 1u : 0u, g_MakerTypes.size()) << c.type;
        EXPECT_EQ(c.warns ? 1 : 0, log.Count(kUnrecognisedType)) << c.type;
        if (c.reachesMaker)
        {
            ASSERT_NE(nullptr, output.channelMask);
            EXPECT_EQ(0x1Fu, *output.channelMask);
        }
        GpuProgram::Destroy(program);
        EXPECT_EQ(c.reachesMaker ? 1 : 0, g_ProgramsDestroyed) << c.type;
    }
    // Without a maker the device cannot make programs of any type.
    GpuProgramCreateOutput output;
    EXPECT_EQ(nullptr, CreateGpuProgramOfType(5, nullptr, 0, output, nullptr));
}

TEST(GpuProgramFactory, ProgramsReportSupportUntilTheyFail)
{
    GpuProgram* program = NewCountedProgram();
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(-1, program->m_DeviceWord);
    EXPECT_FALSE(program->m_DeviceFlag);
    EXPECT_EQ(1, program->m_DeviceCount);
    program->SetFailed(true);
    EXPECT_FALSE(program->IsSupported());
    GpuProgram::Destroy(program);
    GpuProgram::Destroy(nullptr);
}

TEST(GpuProgramParametersTest, InstancingBuffersArePerInstanceAndOutputPartsAreOwnedOnce)
{
    GpuProgramCreateOutput output;
    GpuProgramParameters& parameters = output.CreateParameters();
    EXPECT_EQ(&parameters, &output.CreateParameters());
    EXPECT_EQ(0, parameters.AddConstantBuffer("ZanthDrawCallInfo", 3, 64, 0));
    EXPECT_EQ(1, parameters.AddConstantBuffer("ZanthInstancing_Props", 4, 64, 1));
    EXPECT_EQ(2, parameters.AddConstantBuffer("ZanthPerDraw", 5, 64, 2));
    EXPECT_EQ(3, parameters.AddConstantBuffer("ZanthInstancin", 6, 64, 3));
    const GpuConstantBufferKind expected[] = {kGpuConstantBufferPerInstance, kGpuConstantBufferPerInstance,
                                              kGpuConstantBufferOrdinary, kGpuConstantBufferOrdinary};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], parameters.GetConstantBuffer(i).kind) << i;

    uint32_t& word = output.CreateScratchWord();
    EXPECT_EQ(0u, word);
    EXPECT_EQ(&word, &output.CreateScratchWord());
    dynamic_array<int32_t> usedNames(kMemShader);
    output.usedNames = &usedNames;
    output.Release();
    EXPECT_EQ(nullptr, output.parameters);
    EXPECT_EQ(nullptr, output.channelMask);
    EXPECT_EQ(&usedNames, output.usedNames); // the caller's list is not the record's
}

TEST(GpuProgramParametersTest, AddsRecordUsedNamesAndMakeReadySortsAndSizesTheLists)
{
    GpuProgramParameters parameters(kMemShader);
    dynamic_array<int32_t> used(kMemShader);
    parameters.AddMatrixParam(30, 0, 0, 0, 4, 4, -1, &used);
    parameters.AddVectorParam(20, 1, 3, 0, 4, -1, &used);
    parameters.AddVectorParam(10, 2, 0, 0, 1, -1, &used);
    parameters.AddVectorParam(25, 3, 0, 0, 2, -1, &used);
    parameters.AddVectorParam(20, 4, 0, 0, 4, -1, &used);                    // a name already recorded
    parameters.AddVectorParam(static_cast<int32_t>(0x40000005), 5, 0, 0, 4, -1, &used); // a built-in
    parameters.AddTextureParam(40, 0, 0, 2, &used);
    parameters.AddBufferParam(50, 0, &used);
    parameters.AddVectorParam(60, 6, 0, 0, 4, 7, &used); // no such buffer: nothing
    EXPECT_EQ((std::vector<int32_t>{10, 20, 25, 30, 40, 50}), std::vector<int32_t>(used.begin(), used.end()));

    parameters.MakeReady();
    EXPECT_EQ(1, parameters.GetScalarCount());
    EXPECT_EQ(4, parameters.GetVectorCount());
    EXPECT_EQ(1, parameters.GetMatrixCount());
    const dynamic_array<GpuValueParameter>& values = parameters.GetValueParameters();
    EXPECT_EQ(10, values[0].nameIndex); // one column first
    EXPECT_EQ(25, values[1].nameIndex); // then two
    EXPECT_EQ(30, values[5].nameIndex); // the matrix last
    // List: scalar 4+4, vectors 2x(4+16) + (4+16x3) + (4+16), matrix 4+64, end 4; textures 4+12,
    // buffers 4+20.
    EXPECT_EQ(8 + 40 + 52 + 20 + 68 + 4 + 16 + 24, parameters.GetPreparedSize());
}

// Reads the prepared buffer back.
struct PreparedReader
{
    const dynamic_array<uint8_t>& bytes;
    size_t position = 0;
    int16_t Short()
    {
        int16_t value;
        memcpy(&value, bytes.data() + position, 2);
        position += 2;
        return value;
    }
    uint32_t Word()
    {
        uint32_t value;
        memcpy(&value, bytes.data() + position, 4);
        position += 4;
        return value;
    }
    float Float()
    {
        float value;
        memcpy(&value, bytes.data() + position, 4);
        position += 4;
        return value;
    }
};

TEST(GpuProgramParametersTest, AProgramWithoutParametersPreparesTwelveBytes)
{
    GpuProgramParameters parameters(kMemShader);
    parameters.MakeReady();
    dynamic_array<uint8_t> prepared(kMemShader);
    parameters.PrepareValues(nullptr, nullptr, prepared);
    ASSERT_EQ(12u, prepared.size());
    PreparedReader reader{prepared};
    EXPECT_EQ(-1, reader.Short());
    EXPECT_EQ(0, reader.Short());
    EXPECT_EQ(0u, reader.Word());
    EXPECT_EQ(0xFFFFFFFFu, reader.Word());
}

TEST(GpuProgramParametersTest, PreparedValuesComeFromTheFirstSheetThenTheSecondWithDefaultsForTheRest)
{
    GpuProgramParameters parameters(kMemShader);
    parameters.AddVectorParam(1, 0, 4, 0, 1, -1, nullptr); // float array of 4
    parameters.AddVectorParam(2, 1, 0, 0, 1, -1, nullptr); // missing float
    parameters.AddVectorParam(3, 2, 0, 0, 4, -1, nullptr); // vector from the global sheet
    parameters.AddMatrixParam(4, 3, 2, 0, 4, 4, -1, nullptr); // missing matrix array of 2
    const int instancing = parameters.AddConstantBuffer("ZanthInstancing_Props", 9, 64, 0);
    parameters.AddVectorParam(5, 0, 0, 0, 1, instancing, nullptr);
    parameters.AddTextureParam(6, 7, 2, 2, nullptr); // found, 2D
    parameters.AddTextureParam(8, 9, -1, 3, nullptr); // found with another dimension: missing
    parameters.AddBufferParam(10, 0, nullptr);       // 0 locally, set globally
    parameters.MakeReady();

    ShaderPropertySheet local(kMemShader);
    ShaderPropertySheet global(kMemShader);
    const float two[2] = {7.0f, 8.0f};
    local.SetArrayProperty(1, kShaderPropertyFloat, two, 4, 2);
    const float localVector[4] = {1, 1, 1, 1};
    const float globalVector[4] = {5, 6, 7, 8};
    global.SetVector(3, globalVector);
    local.SetVector(99, localVector);
    for (int32_t name : {6, 8})
    {
        const int index = local.AddNewProperty(name, kShaderPropertyTexture, 32, 0, 0);
        const ShaderPropertyTextureValue texture = {static_cast<uint32_t>(100 + name), 2, 1, 0, -1, {0, 0, 0}};
        memcpy(local.GetValueAddress(index), &texture, sizeof(texture));
    }
    local.SetBuffer(10, 0);
    global.SetBuffer(10, 77);

    dynamic_array<uint8_t> prepared(kMemShader);
    prepared.push_back(0xAB); // appended after what is there
    parameters.PrepareValues(&local, &global, prepared);
    ASSERT_LE(prepared.size(), static_cast<size_t>(parameters.GetPreparedSize()) + 1);
    PreparedReader reader{prepared, 1};
    // Scalars: the array (2 values, 2 zeros), then the missing float (one zero).
    EXPECT_EQ(0, reader.Short());
    EXPECT_EQ(4, reader.Short());
    EXPECT_EQ(7.0f, reader.Float());
    EXPECT_EQ(8.0f, reader.Float());
    EXPECT_EQ(0.0f, reader.Float());
    EXPECT_EQ(0.0f, reader.Float());
    EXPECT_EQ(1, reader.Short());
    EXPECT_EQ(1, reader.Short());
    EXPECT_EQ(0.0f, reader.Float());
    // The vector from the global sheet.
    EXPECT_EQ(2, reader.Short());
    EXPECT_EQ(1, reader.Short());
    for (float expected : {5.0f, 6.0f, 7.0f, 8.0f})
        EXPECT_EQ(expected, reader.Float());
    // The missing matrix array: the identity, then a zero matrix.
    EXPECT_EQ(3, reader.Short());
    EXPECT_EQ(2, reader.Short());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i < 16 && i % 5 == 0 ? 1.0f : 0.0f, reader.Float()) << i;
    EXPECT_EQ(-1, reader.Short());
    EXPECT_EQ(0, reader.Short());
    // The per-instance buffer contributes only its end.
    EXPECT_EQ(-1, reader.Short());
    EXPECT_EQ(0, reader.Short());
    // Textures: count, then (index, sampler, handle).
    EXPECT_EQ(2u, reader.Word());
    EXPECT_EQ(7u, reader.Word());
    EXPECT_EQ(2u, reader.Word());
    EXPECT_EQ(106u, reader.Word());
    EXPECT_EQ(9u, reader.Word());
    EXPECT_EQ(0xFFFFFFFFu, reader.Word());
    EXPECT_EQ(0u, reader.Word());
    // Buffers: (position, handle), then -1.
    EXPECT_EQ(0u, reader.Word());
    EXPECT_EQ(77u, reader.Word());
    EXPECT_EQ(0xFFFFFFFFu, reader.Word());
    EXPECT_EQ(prepared.size(), reader.position);
    EXPECT_EQ(0xAB, prepared[0]);
}

TEST(ShaderSubProgramTest, TheVariantOwnsItsCodeAndDeviceProgram)
{
    const uint8_t code[5] = {'v', 'e', 'r', 't', 0};
    ShaderSubProgram* variant = ShaderSubProgram::Create(4, code, sizeof(code));
    EXPECT_EQ(4, variant->GetProgramType());
    ASSERT_EQ(5u, variant->GetCode().size());
    EXPECT_EQ('r', variant->GetCode()[2]);
    EXPECT_EQ(nullptr, variant->GetGpuProgram());

    g_ProgramsDestroyed = 0;
    variant->SetGpuProgram(NewCountedProgram());
    variant->SetGpuProgram(NewCountedProgram()); // the first is destroyed
    EXPECT_EQ(1, g_ProgramsDestroyed);
    GpuProgram* taken = variant->TakeGpuProgram();
    EXPECT_EQ(nullptr, variant->GetGpuProgram());
    variant->SetGpuProgram(taken);
    ShaderSubProgram::Destroy(variant);
    EXPECT_EQ(2, g_ProgramsDestroyed);
    ShaderSubProgram::Destroy(nullptr);
}
} // namespace
