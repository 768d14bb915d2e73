#include "Runtime/Shaders/GpuProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(0, parameters.AddConstantBuffer("ZanthDrawCallInfo", 3));
    EXPECT_EQ(1, parameters.AddConstantBuffer("ZanthInstancing_Props", 4));
    EXPECT_EQ(2, parameters.AddConstantBuffer("ZanthPerDraw", 5));
    EXPECT_EQ(3, parameters.AddConstantBuffer("ZanthInstancin", 6));
    parameters.AddConstantBufferParameter(1, GpuProgramParameter{10, 0, 4, false});
    parameters.AddConstantBufferParameter(1, GpuProgramParameter{11, 8, 4, true});
    parameters.AddConstantBufferParameter(7, GpuProgramParameter{12, 0, 1, false}); // no such buffer
    parameters.AddValueParameter(GpuProgramParameter{13, 0, 1, false});

    const GpuConstantBufferKind expected[] = {kGpuConstantBufferPerInstance, kGpuConstantBufferPerInstance,
                                              kGpuConstantBufferOrdinary, kGpuConstantBufferOrdinary};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], parameters.GetConstantBuffer(i).kind) << i;
    EXPECT_EQ(4, parameters.GetConstantBuffer(1).nameIndex);
    ASSERT_EQ(2u, parameters.GetConstantBuffer(1).parameters.size());
    EXPECT_EQ(8, parameters.GetConstantBuffer(1).parameters[1].arraySize);
    EXPECT_TRUE(parameters.GetConstantBuffer(1).parameters[1].isMatrix);
    EXPECT_EQ(1u, parameters.GetValueParameters().size());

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
