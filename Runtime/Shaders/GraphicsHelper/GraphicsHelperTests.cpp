#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A null device that a render thread could own (its threadable flag set) or not, recording how the
// programs reached it.
class BindingDevice : public NullGfxDevice
{
public:
    explicit BindingDevice(bool threadable) { m_Threadable = threadable; }

    void SetShadersMainThread(const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                              const ShaderPropertySheet*) override
    {
        ++mainThreadCalls;
        mainThreadFirstProgram = programs.subPrograms[0];
        mainThreadProperties = properties;
    }
    void SetShaders(GpuProgram* const programs[6], const GpuProgramParameters* const layouts[6],
                    const uint8_t* const values[6]) override
    {
        ++setShadersCalls;
        for (int stage = 0; stage < 6; ++stage)
        {
            boundPrograms[stage] = programs[stage];
            boundLayouts[stage] = layouts[stage];
            boundValues[stage].clear();
            if (values[stage] != nullptr && layouts[stage] != nullptr)
            {
                // Copy what the stage's values hold while they are valid.
                dynamic_array<uint8_t> expected(kMemTest);
                layouts[stage]->PrepareValues(&sheet, nullptr, GetShaderBuiltinValues(*this), expected);
                boundValues[stage].assign(values[stage], values[stage] + expected.size());
            }
        }
    }

    ShaderPropertySheet sheet{kMemTest};
    int mainThreadCalls = 0;
    const ShaderSubProgram* mainThreadFirstProgram = nullptr;
    const ShaderPropertySheet* mainThreadProperties = nullptr;
    int setShadersCalls = 0;
    GpuProgram* boundPrograms[6] = {};
    const GpuProgramParameters* boundLayouts[6] = {};
    std::vector<uint8_t> boundValues[6];
};

TEST(GraphicsHelper, ThreadableDevicesGetPreparedValuesAndOthersBindThemselves)
{
    BindingDevice threadable(true);
    const float color[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    threadable.sheet.SetVector(11, color);
    threadable.sheet.SetFloat(12, 3.0f);

    ShaderSubProgram* vertex = ShaderSubProgram::Create(5, nullptr, 0);
    ShaderSubProgram* fragment = ShaderSubProgram::Create(5, nullptr, 0);
    ShaderSubProgram* noProgram = ShaderSubProgram::Create(5, nullptr, 0);
    GpuProgramCreateOutput output;
    vertex->SetGpuProgram(threadable.CreateGpuProgram(5, nullptr, 0, output));
    fragment->SetGpuProgram(threadable.CreateGpuProgram(5, nullptr, 0, output));
    GpuProgramParameters vertexLayout(kMemTest);
    vertexLayout.AddVectorParam(11, 0, 0, 0, 4, -1, nullptr);
    vertexLayout.MakeReady();
    GpuProgramParameters fragmentLayout(kMemTest);
    fragmentLayout.AddVectorParam(12, 0, 0, 0, 1, -1, nullptr);
    fragmentLayout.MakeReady();

    GfxPassPrograms programs = {};
    programs.subPrograms[0] = vertex;
    programs.parameters[0] = &vertexLayout;
    programs.subPrograms[1] = fragment;
    programs.parameters[1] = &fragmentLayout;
    programs.subPrograms[3] = noProgram; // a variant without a device program binds nothing
    programs.parameters[3] = &vertexLayout;

    SetPassShaders(threadable, programs, &threadable.sheet, nullptr);
    EXPECT_EQ(0, threadable.mainThreadCalls);
    ASSERT_EQ(1, threadable.setShadersCalls);
    EXPECT_EQ(vertex->GetGpuProgram(), threadable.boundPrograms[0]);
    EXPECT_EQ(fragment->GetGpuProgram(), threadable.boundPrograms[1]);
    EXPECT_EQ(nullptr, threadable.boundPrograms[3]);
    EXPECT_EQ(nullptr, threadable.boundLayouts[3]);
    EXPECT_EQ(&vertexLayout, threadable.boundLayouts[0]);
    // The vertex stage's values: header (0, 1), the four floats, the list end, no textures, no
    // buffers.
    ASSERT_EQ(4u + 16u + 4u + 4u + 4u, threadable.boundValues[0].size());
    float values[4];
    memcpy(values, threadable.boundValues[0].data() + 4, 16);
    EXPECT_EQ(0.25f, values[1]);
    float scalar;
    ASSERT_EQ(4u + 4u + 4u + 4u + 4u, threadable.boundValues[1].size());
    memcpy(&scalar, threadable.boundValues[1].data() + 4, 4);
    EXPECT_EQ(3.0f, scalar);

    // The stages' values lie one after the other in one buffer.
    dynamic_array<uint8_t> buffer(kMemTest);
    PreparedPassParameters prepared;
    PreparePassParameters(programs, &threadable.sheet, nullptr, GetShaderBuiltinValues(threadable), buffer, prepared);
    EXPECT_EQ(0, prepared.valueOffsets[0]);
    EXPECT_EQ(32, prepared.valueOffsets[1]);
    EXPECT_EQ(-1, prepared.valueOffsets[2]);
    EXPECT_EQ(-1, prepared.valueOffsets[3]);
    EXPECT_EQ(32u + 20u, buffer.size());

    BindingDevice plain(false);
    SetPassShaders(plain, programs, &threadable.sheet, nullptr);
    EXPECT_EQ(0, plain.setShadersCalls);
    EXPECT_EQ(1, plain.mainThreadCalls);
    EXPECT_EQ(vertex, plain.mainThreadFirstProgram);
    EXPECT_EQ(&threadable.sheet, plain.mainThreadProperties);

    for (ShaderSubProgram* variant : {vertex, fragment, noProgram})
        threadable.DestroySubProgram(variant);
}
ShaderTimeValues g_Clock = {0.0, 0.0f, 0.0f};
ShaderTimeValues TestClock()
{
    return g_Clock;
}

TEST(GraphicsHelper, TimeParametersFollowTheGivenTimeOrTheClockWithClampedDeltas)
{
    NullGfxDevice device;
    SetShaderTimeSource(&TestClock);
    g_Clock = {0.75, 0.001f, 0.5f};
    SetShaderTimeParameters(device, 1.0f);
    const Vector4f& time = device.GetBuiltinVector(70);
    EXPECT_EQ(0.05f, time.x);
    EXPECT_EQ(1.0f, time.y);
    EXPECT_EQ(2.0f, time.z);
    EXPECT_EQ(3.0f, time.w);
    const Vector4f& delta = device.GetBuiltinVector(74);
    EXPECT_EQ(0.005f, delta.x); // 0.001 clamped up
    EXPECT_EQ(1.0f / 0.005f, delta.y);
    EXPECT_EQ(0.2f, delta.z); // 0.5 clamped down
    EXPECT_EQ(5.0f, delta.w);
    EXPECT_EQ(sinf(0.125f), device.GetBuiltinVector(71).x);
    EXPECT_EQ(cosf(1.0f), device.GetBuiltinVector(72).w);
    // 4t mod pi with t = 1: 4 - pi.
    EXPECT_EQ(fmodf(4.0f, 3.1415927f), device.GetBuiltinVector(73).w);
    EXPECT_EQ(1.0f, device.GetBuiltinVector(73).x);

    // A negative time reads the clock: 0.75.
    SetShaderTimeParameters(device, -1.0f);
    EXPECT_EQ(0.75f, device.GetBuiltinVector(70).y);
    EXPECT_EQ(0.0375f, device.GetBuiltinVector(70).x);
    SetShaderTimeParameters(device, __builtin_nanf(""));
    EXPECT_EQ(0.75f, device.GetBuiltinVector(70).y);

    // The current device form: nothing without one, the device when set.
    SetGfxDevice(nullptr);
    SetShaderTimeParameters(2.0f);
    EXPECT_EQ(0.75f, device.GetBuiltinVector(70).y);
    SetGfxDevice(&device);
    SetShaderTimeParameters(2.0f);
    EXPECT_EQ(2.0f, device.GetBuiltinVector(70).y);
    SetGfxDevice(nullptr);
    SetShaderTimeSource(nullptr);
}
} // namespace
