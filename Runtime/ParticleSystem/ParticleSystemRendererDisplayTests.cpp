// Particle quads drawn as the render loop draws them: a renderer's node with a chunk of two
// coloured quads written where the geometry jobs write them, drawn by the node's batch callback on
// the OpenGL device with a program that writes the vertex colour. The left quad shows red, the right
// one green, and nothing else is touched. Kept out of the unity units: the X server support brings
// Xlib's macros.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/DeviceReadBack.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/SingleProgramPass.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace particledisplay
{
constexpr TextureID kTargetTexture = 0x7A49;

const char* const kVertexColorSource = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 vs_COLOR0;
void main()
{
    vs_COLOR0 = in_COLOR0;
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.x + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.y
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.z + hlslcc_mtx4x4glstate_matrix_mvp[3];
}
#endif
#ifdef FRAGMENT
in vec4 vs_COLOR0;
out vec4 color;
void main() { color = vs_COLOR0; }
#endif
)";

// The vertex of custom streams 1 | 8: position, then the colour bytes.
struct PositionColorVertex
{
    float x, y, z;
    uint8_t color[4];
};
static_assert(sizeof(PositionColorVertex) == 16);

} // namespace particledisplay

class ParticleSystemRendererDisplayTest : public CoreDeviceDisplayTest
{
protected:
    ParticleSystemRendererDisplayTest() : CoreDeviceDisplayTest(true, true) {}

    void SetUp() override
    {
        CoreDeviceDisplayTest::SetUp();
        if (device == nullptr)
            return;
        SetGfxDevice(device);
        DeviceReadBack::MadeDevice() = device;
        InstallVertexLayoutDeviceHooks();
        // The layouts outlive devices; their declarations may come from another test's device.
        ClearDeclarationCaches(GetVertexLayoutRegistry());
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            ClearDeclarationCaches(GetVertexLayoutRegistry());
            DeviceReadBack::MadeDevice() = nullptr;
            SetGfxDevice(nullptr);
        }
        CoreDeviceDisplayTest::TearDown();
    }
};

TEST_F(ParticleSystemRendererDisplayTest, TwoParticlesShowTheirQuadsInTheirColours)
{
    if (device == nullptr)
        GTEST_SKIP() << "no display";
    using particledisplay::PositionColorVertex;
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
        Object::CreateByFactory(&g_ParticleSystemRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, renderer);
    renderer->m_UseCustomVertexStreams = true;
    renderer->m_VertexStreamMask = 1 | 8;
    renderer->UpdateVertexLayout();
    ASSERT_EQ(sizeof(PositionColorVertex), renderer->vertexStride);

    DeviceReadBack::SquareTarget target = DeviceReadBack::BeginTarget(*device, particledisplay::kTargetTexture);
    SingleProgramPass program(*device, 6, particledisplay::kVertexColorSource);

    // Two quads a quarter of the square wide, at x -0.75..-0.25 (red) and 0.25..0.75 (green).
    DynamicGeometry* geometry = device->GetDynamicGeometry();
    ASSERT_NE(nullptr, geometry);
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(geometry->BeginWrite(sizeof(PositionColorVertex), 8, 12, kPrimitiveTriangles, chunk));
    PositionColorVertex* vertices = static_cast<PositionColorVertex*>(chunk.vertices);
    uint16_t* indices = static_cast<uint16_t*>(chunk.indices);
    const float left[2] = {-0.75f, 0.25f};
    const uint8_t colors[2][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    for (int q = 0; q < 2; ++q)
    {
        const float corners[4][2] = {{left[q], -0.5f}, {left[q] + 0.5f, -0.5f}, {left[q] + 0.5f, 0.5f}, {left[q], 0.5f}};
        for (int c = 0; c < 4; ++c)
            vertices[4 * q + c] = PositionColorVertex{corners[c][0], corners[c][1], 0.0f,
                                                      {colors[q][0], colors[q][1], colors[q][2], colors[q][3]}};
        const uint16_t pattern[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k)
            indices[6 * q + k] = uint16_t(4 * q + pattern[k]);
    }
    geometry->EndWrite(chunk, 8, 12);
    renderer->renderData.geometryHandle = chunk;
    renderer->renderData.vertexByteOffset = 0;
    renderer->renderData.particleCount = 2;
    renderer->renderData.vertexStrideCopy = renderer->vertexStride;

    RenderNodeQueue queue(kMemTempAlloc);
    const int index = queue.AddNode();
    const RenderNodeRequest request = {renderer, 0.0f, index, &queue.GetScratch()};
    ASSERT_EQ(index, renderer->AddAsRenderNode(queue, request));
    const uint32_t channels = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor);
    const RenderNodeBatchEntry entry = {index, 0};
    reinterpret_cast<RenderNodeBatchDrawFunction>(queue.GetNode(index).kindWords[kRenderNodeBatchDrawKindWord])(
        queue, RenderNodeBatch{&entry, 1}, &channels);
    std::vector<uint8_t> pixels;
    DeviceReadBack::Read(*device, pixels);
    queue.Cleanup();
    program.Destroy(*device);
    DeviceReadBack::EndTarget(*device, target);
    DestroyObjectNow(renderer);
    KeepTestPicture(pixels, "particle-quads");

    const std::array<uint8_t, 4> clear = {64, 128, 191, 255};
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), DeviceReadBack::PixelAt(pixels, 16, 32));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), DeviceReadBack::PixelAt(pixels, 48, 32));
    for (const auto& at : {std::array<int, 2>{32, 32}, {2, 32}, {61, 32}, {16, 4}, {48, 60}})
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(pixels, at[0], at[1])) << at[0] << "," << at[1];
}
