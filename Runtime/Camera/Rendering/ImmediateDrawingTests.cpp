// Viewport clears (the device's clear or the quad of the built-in clear shader), the unit quad with
// a texture rectangle and render targets from arrays, on a recording device with the built-in
// resources of the shader writer.
#include "Runtime/Camera/Rendering/ImmediateDrawing.h"

#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

class ImmediateDrawingTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Loader = new DrawRecordingDevice();
        SetSupportedCaps();
        BuiltinErrorShader::Load(*s_Loader);
    }
    static void TearDownTestSuite()
    {
        BuiltinErrorShader::Release(*s_Loader);
        delete s_Loader;
        s_Loader = nullptr;
    }
    static void SetSupportedCaps()
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.supportedProgramTypes[0] = 6;
        caps.supportedProgramTypeCount = 1;
        caps.maxTexImageUnits = 8;
    }
    void SetUp() override
    {
        m_SavedCaps = *GetGraphicsCaps();
        SetSupportedCaps();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
    }
    void Clear(uint32_t flags, const ColorRGBA& color)
    {
        ClearActiveViewport(flags, color, 1.0f, 0, m_Context);
    }

    static inline DrawRecordingDevice* s_Loader = nullptr;
    DrawRecordingDevice m_Device;
    ShaderPassContext m_Context{false};
    GraphicsCaps m_SavedCaps;
};

TEST_F(ImmediateDrawingTest, OnlyAViewportOverTheWholeTargetAtItsMipLevelTakesTheDevicesClear)
{
    struct Case
    {
        const char* what;
        int targetSize;
        int mipLevel;
        GfxRectInt viewport;
        bool honoursViewport;
        bool needsQuad;
        bool expectQuad;
    };
    const Case cases[] = {
        {"the whole target", 64, 0, {0, 0, 64, 64}, false, false, false},
        {"the right half", 64, 0, {32, 0, 32, 64}, false, false, true},
        {"the left half", 64, 0, {0, 0, 32, 64}, false, false, true},
        {"larger than the target", 64, 0, {0, 0, 128, 128}, false, false, true},
        {"mip 2 of 256: 64 is whole", 256, 2, {0, 0, 64, 64}, false, false, false},
        {"mip 2 of 256: 256 is not", 256, 2, {0, 0, 256, 256}, false, false, true},
        {"mip 31 of 256 is size 1", 256, 31, {0, 0, 1, 1}, false, false, false},
        {"mip 33 of 256 is size 1", 256, 33, {0, 0, 1, 1}, false, false, false},
        {"mip 40 of 256 is size 1", 256, 40, {0, 0, 2, 2}, false, false, true},
        {"a device that clears any viewport", 64, 0, {32, 0, 32, 64}, true, false, false},
        {"a device that always needs the quad", 64, 0, {0, 0, 64, 64}, false, true, true},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps()->clearHonoursViewport = c.honoursViewport;
        GetGraphicsCaps()->clearNeedsQuad = c.needsQuad;
        m_Device.target.width = m_Device.target.height = c.targetSize;
        RenderTargetSetup setup = {};
        setup.color[0] = &m_Device.target;
        setup.colorCount = 1;
        setup.mipLevel = c.mipLevel;
        m_Device.SetRenderTargetSetup(setup);
        m_Device.viewport = c.viewport;
        m_Device.clears.clear();
        m_Device.immediate.clear();

        Clear(kClearColor, ColorRGBA(0, 1, 0, 1));

        EXPECT_EQ(c.expectQuad ? 0u : 1u, m_Device.clears.size()) << c.what;
        EXPECT_EQ(c.expectQuad ? 1u : 0u, m_Device.immediate.size()) << c.what;
    }
}

TEST_F(ImmediateDrawingTest, TheDevicesClearGetsTheFlagsColourDepthAndStencil)
{
    ClearActiveViewport(kClearAll, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f), 0.5f, 3, m_Context);
    ASSERT_EQ(1u, m_Device.clears.size());
    EXPECT_EQ(7u, m_Device.clears[0].flags);
    EXPECT_EQ((std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}), m_Device.clears[0].color);
    EXPECT_EQ(0.5f, m_Device.clears[0].depth);
    EXPECT_EQ(3, m_Device.clears[0].stencil);
}

TEST_F(ImmediateDrawingTest, TheQuadCoversTheViewportAtTheFarPlaneInTheClearColour)
{
    m_Device.viewport = GfxRectInt{32, 0, 32, 64};
    Matrix4x4f world = Matrix4x4f::kIdentity;
    world.Get(0, 3) = 5;
    Matrix4x4f view = Matrix4x4f::kIdentity;
    view.Get(1, 3) = 6;
    Matrix4x4f projection = Matrix4x4f::kIdentity;
    projection.Get(2, 2) = 3;
    m_Device.SetViewMatrix(view);
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetWorldMatrix(world);
    m_Device.SetWireframe(true);

    Clear(kClearColor | kClearDepth, ColorRGBA(0, 1, 0, 1));

    ASSERT_EQ(1u, m_Device.immediate.size());
    const RecordedImmediate& quad = m_Device.immediate[0];
    EXPECT_EQ(kPrimitiveQuads, quad.primitive);
    EXPECT_TRUE(quad.ended);
    EXPECT_FALSE(quad.wireframe) << "drawn solid";
    ASSERT_EQ(4u, quad.vertices.size());
    const std::array<float, 3> corners[4] = {{0, 0, -100}, {0, 1, -100}, {1, 1, -100}, {1, 0, -100}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(corners[i], quad.vertices[i].position) << i;
        EXPECT_EQ((std::array<float, 4>{0, 1, 0, 1}), quad.vertices[i].color) << i;
    }
    Matrix4x4f ortho;
    ortho.MakeOrtho(0, 1, 0, 1, -1, 100);
    EXPECT_EQ(0, memcmp(ortho.m_Data, quad.projection.m_Data, sizeof(ortho.m_Data)));
    EXPECT_EQ(0, memcmp(Matrix4x4f::kIdentity.m_Data, quad.view.m_Data, sizeof(ortho.m_Data)));

    EXPECT_TRUE(m_Device.GetWireframe()) << "the wireframe switch comes back";
    EXPECT_EQ(0, memcmp(view.m_Data, m_Device.GetViewMatrix().m_Data, sizeof(view.m_Data)));
    EXPECT_EQ(0, memcmp(projection.m_Data, m_Device.GetProjectionMatrix().m_Data, sizeof(view.m_Data)));
    EXPECT_EQ(0, memcmp(world.m_Data, m_Device.GetWorldMatrix().m_Data, sizeof(view.m_Data)));
}

TEST_F(ImmediateDrawingTest, TheClearFlagsLowThreeBitsChooseThePass)
{
    m_Device.viewport = GfxRectInt{1, 1, 8, 8};
    struct Case
    {
        uint32_t flags;
        uint8_t colorMask;
        uint8_t depthWrite;
    };
    for (const Case& c : {Case{1, 15, 0}, Case{2, 0, 1}, Case{3, 15, 1}, Case{6, 0, 1}, Case{9, 15, 0}, Case{8, 0, 0}})
    {
        m_Device.blendState = nullptr;
        m_Device.depthState = nullptr;
        Clear(c.flags, ColorRGBA(1, 0, 0, 1));
        ASSERT_NE(nullptr, m_Device.blendState) << c.flags;
        ASSERT_NE(nullptr, m_Device.depthState) << c.flags;
        EXPECT_EQ(c.colorMask, m_Device.blendState->renderTarget[0].writeMask) << "flags " << c.flags;
        EXPECT_EQ(c.depthWrite, m_Device.depthState->depthWrite) << "flags " << c.flags;
    }
}

TEST_F(ImmediateDrawingTest, TheUnitQuadTakesItsTextureCoordinatesFromTheRectangle)
{
    struct Case
    {
        bool flip;
        std::array<float, 3> expected[4];
    };
    const Rectf rect(0.25f, 0.5f, 0.5f, 0.25f);
    const Case cases[] = {
        {false, {{0.25f, 0.5f, 0}, {0.25f, 0.75f, 0}, {0.75f, 0.75f, 0}, {0.75f, 0.5f, 0}}},
        {true, {{0.25f, 0.75f, 0}, {0.25f, 0.5f, 0}, {0.75f, 0.5f, 0}, {0.75f, 0.75f, 0}}},
    };
    const uint32_t channels = 9;
    for (const Case& c : cases)
    {
        m_Device.immediate.clear();
        DrawUnitQuadWithTexRect(m_Device, &channels, c.flip, rect);
        ASSERT_EQ(1u, m_Device.immediate.size());
        const RecordedImmediate& quad = m_Device.immediate[0];
        EXPECT_EQ(&channels, quad.channels);
        EXPECT_EQ(kPrimitiveQuads, quad.primitive);
        ASSERT_EQ(4u, quad.vertices.size());
        const std::array<float, 3> corners[4] = {{0, 0, 0.1f}, {0, 1, 0.1f}, {1, 1, 0.1f}, {1, 0, 0.1f}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(corners[i], quad.vertices[i].position) << "flip " << c.flip << " corner " << i;
            EXPECT_EQ(c.expected[i], quad.vertices[i].texCoord) << "flip " << c.flip << " corner " << i;
            EXPECT_EQ((std::array<float, 4>{1, 1, 1, 1}), quad.vertices[i].color);
        }
    }
}

TEST_F(ImmediateDrawingTest, RenderTargetsFromArraysKeepTheFirstEightAndMoveTheirLoadActions)
{
    RenderSurfaceBase colors[10] = {};
    RenderSurfaceHandle handles[10];
    for (int i = 0; i < 10; ++i)
    {
        colors[i].loadAction = static_cast<uint8_t>(i % 3);
        colors[i].storeHint = 1;
        handles[i] = &colors[i];
    }
    RenderSurfaceBase depth = {};
    depth.loadAction = 2;
    depth.storeHint = 1;

    SetRenderTargetsFromArrays(m_Device, 10, handles, &depth, 2, 3, 4, kRenderTargetApplyLoadActionsNow);

    ASSERT_EQ(1u, m_Device.targetSetups.size());
    const RenderTargetSetup& setup = m_Device.targetSetups[0];
    EXPECT_EQ(8, setup.colorCount);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(&colors[i], setup.color[i]);
        EXPECT_EQ(i % 3, setup.colorLoadAction[i]);
        EXPECT_EQ(1, setup.colorStoreHint[i]);
        EXPECT_EQ(0, colors[i].loadAction) << "moved out of the surface";
        EXPECT_EQ(0, colors[i].storeHint);
    }
    EXPECT_EQ(1, colors[9].storeHint) << "surfaces past the eighth are not touched";
    EXPECT_EQ(&depth, setup.depth);
    EXPECT_EQ(2, setup.depthLoadAction);
    EXPECT_EQ(0, depth.loadAction);
    EXPECT_EQ(kRenderTargetApplyLoadActionsNow, setup.flags);
    EXPECT_EQ(2, m_Device.GetActiveMipLevel());
    EXPECT_EQ(3, m_Device.GetActiveCubeFace());
    EXPECT_EQ(4, m_Device.GetActiveDepthSlice());

    SetRenderTargetsFromArrays(m_Device, 1, handles, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(nullptr, m_Device.targetSetups.back().depth);
}

// Stage values: each present stage's bytes are what its table prepares from the two sheets, placed
// after what the buffer held and in stage order, and every pointer is into the buffer as it ends
// up (here it leaves a wrapped buffer); absent stages give nulls, a stage without a table gives its
// program and a pointer but no bytes.
TEST(PrepareProgramStageValuesTest, EachStageGetsItsOwnValuesInTheGrownBuffer)
{
    DrawRecordingDevice device;
    SetGfxDevice(&device);
    ShaderPropertySheet local(kMemTest);
    ShaderPropertySheet global(kMemTest);
    const float localVector[4] = {1, 2, 3, 4};
    const float globalVector[4] = {5, 6, 7, 8};
    local.SetVector(1, localVector);
    global.SetVector(3, globalVector);
    GpuProgramParameters first(kMemTest);
    first.AddVectorParam(1, 0, 0, 0, 4, -1, nullptr);
    first.MakeReady();
    GpuProgramParameters second(kMemTest);
    // Many more bytes than the first, so that its values move the buffer.
    for (int index = 0; index < 64; ++index)
        second.AddVectorParam(index % 2 == 0 ? 3 : 1, index, 0, 0, 4, -1, nullptr);
    second.MakeReady();

    ShaderSubProgram* const programs[4] = {reinterpret_cast<ShaderSubProgram*>(uintptr_t{0x100}),
                                           reinterpret_cast<ShaderSubProgram*>(uintptr_t{0x200}),
                                           reinterpret_cast<ShaderSubProgram*>(uintptr_t{0x300}), nullptr};
    const ProgramStageRecord vertex = {programs[0], &first};
    const ProgramStageRecord geometry = {programs[1], &second};
    const ProgramStageRecord tableless = {programs[2], nullptr};
    const ProgramStageRecord* const stages[kProgramStageCount] = {&vertex, nullptr, &geometry, &tableless, nullptr, nullptr};

    dynamic_array<uint8_t> expectedFirst(kMemTest);
    first.PrepareValues(&local, &global, GetShaderBuiltinValues(device), expectedFirst);
    dynamic_array<uint8_t> expectedSecond(kMemTest);
    second.PrepareValues(&local, &global, GetShaderBuiltinValues(device), expectedSecond);
    ASSERT_FALSE(expectedFirst.empty());
    ASSERT_GT(expectedSecond.size(), 8 * expectedFirst.size());

    // Held in a wrapped buffer with room for the first stage only: the second's values must move
    // the bytes into a buffer of the array's own.
    std::vector<uint8_t> wrapped(3 + expectedFirst.size(), 0);
    wrapped[0] = 0xAB;
    wrapped[1] = 0xCD;
    wrapped[2] = 0xEF;
    dynamic_array<uint8_t> values(kMemTest);
    values.assign_external(wrapped.data(), 3, wrapped.size());
    ShaderSubProgram* outPrograms[kProgramStageCount];
    const GpuProgramParameters* outParameters[kProgramStageCount];
    const uint8_t* outValues[kProgramStageCount];
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        outPrograms[stage] = programs[0];
        outParameters[stage] = &first;
        outValues[stage] = values.data();
    }
    PrepareProgramStageValues(values, outPrograms, outParameters, outValues, stages, &local, &global);
    SetGfxDevice(nullptr);

    ASSERT_EQ(3 + expectedFirst.size() + expectedSecond.size(), values.size());
    ASSERT_NE(wrapped.data(), values.data());
    EXPECT_EQ(0xAB, values[0]) << "what the buffer held stays in front";
    EXPECT_EQ(0xEF, values[2]);
    EXPECT_EQ(values.data() + 3, outValues[0]);
    EXPECT_EQ(values.data() + 3 + expectedFirst.size(), outValues[2]);
    EXPECT_EQ(values.data() + values.size(), outValues[3]) << "no bytes for the stage without a table";
    EXPECT_EQ(0, memcmp(expectedFirst.data(), outValues[0], expectedFirst.size()));
    EXPECT_EQ(0, memcmp(expectedSecond.data(), outValues[2], expectedSecond.size()));

    const ShaderSubProgram* const wantedPrograms[kProgramStageCount] = {programs[0], nullptr, programs[1],
                                                                        programs[2], nullptr, nullptr};
    const GpuProgramParameters* const wantedParameters[kProgramStageCount] = {&first, nullptr, &second,
                                                                              nullptr, nullptr, nullptr};
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        EXPECT_EQ(wantedPrograms[stage], outPrograms[stage]) << stage;
        EXPECT_EQ(wantedParameters[stage], outParameters[stage]) << stage;
        if (stages[stage] == nullptr)
        {
            EXPECT_EQ(nullptr, outValues[stage]) << stage;
        }
    }
}
} // namespace
