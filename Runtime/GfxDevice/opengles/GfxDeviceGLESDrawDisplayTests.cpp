// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/RedTriangleProgram.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <GL/glx.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
struct Pixel
{
    int x;
    int y;
    uint8_t rgba[4];
};
} // namespace

// A core 4.5 device on the private server's software rasteriser, drawing into the window's back
// buffer.
class DeviceDrawDisplayTest : public CoreDeviceDisplayTest
{
protected:
    DeviceDrawDisplayTest() : CoreDeviceDisplayTest(true) {}

    void ExpectPixels(const std::vector<Pixel>& pixels, const char* what)
    {
        const GLEntryPoints& gl = device->GetStateCache().gl;
        for (const Pixel& pixel : pixels)
        {
            uint8_t read[4] = {1, 2, 3, 4};
            gl.glReadPixels(pixel.x, pixel.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read);
            EXPECT_EQ(0, memcmp(read, pixel.rgba, 4))
                << what << " at " << pixel.x << "," << pixel.y << ": " << int(read[0]) << " " << int(read[1]) << " "
                << int(read[2]) << " " << int(read[3]);
        }
    }

    // The red-triangle program, bound with empty values; null without a display (the case is
    // skipped) or when the driver refuses it (the case has failed).
    GpuProgram* BindRedTriangleOnDisplay()
    {
        if (m_Display == nullptr)
        {
            SkipWithoutDisplay();
            return nullptr;
        }
        GpuProgram* made = device->CreateGpuProgram(kRedTriangleProgramType,
                                                    reinterpret_cast<const uint8_t*>(kRedTriangleSource),
                                                    strlen(kRedTriangleSource), m_RedTriangleOutput);
        if (made == nullptr || !made->IsSupported())
        {
            ADD_FAILURE() << "the red-triangle program was refused";
            if (made != nullptr)
                device->DestroyGpuProgram(made);
            return nullptr;
        }
        BindWithEmptyValues(made, m_RedTriangleOutput);
        return made;
    }
    void SkipWithoutDisplay() { GTEST_SKIP() << "no display"; }

    void BindWithEmptyValues(GpuProgram* program, const GpuProgramCreateOutput& output)
    {
        PreparedValuesWriter values;
        values.EndList();
        for (int i = 0; i < output.parameters->GetConstantBufferCount(); ++i)
            values.EndList();
        values.Textures({}).EndBuffers();
        device->BindPassPrograms(program, output.parameters, values.Data(), values.Size());
    }

    // The red triangle's corners in a vertex buffer, and its one draw of them.
    struct TriangleDraw
    {
        GfxBuffer* vertices;
        VertexDeclaration* declaration;
        VertexStream stream;
        DrawBuffersRange range;
    };
    TriangleDraw MakeTriangleDraw()
    {
        GfxBuffer* vertices = device->CreateVertexBuffer();
        device->UpdateBuffer(vertices, 0, 0, sizeof(kRedTriangleCorners), kRedTriangleCorners, 0);
        const RedTrianglePositionLayout layout;
        return TriangleDraw{vertices, device->GetVertexDeclaration(&layout), VertexStream{vertices, 12},
                            DrawBuffersRange{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0}};
    }
    void Draw(const TriangleDraw& draw)
    {
        device->DrawBuffers(nullptr, &draw.stream, 1, &draw.range, 1, draw.declaration, nullptr);
    }

    // Both faces drawn into the whole window, through identity matrices.
    void SetUpPlainView()
    {
        GfxRasterState noCulling;
        noCulling.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(noCulling));
        device->SetViewport(GfxRectInt{0, 0, 64, 64});
        device->SetViewMatrix(Matrix4x4f::kIdentity);
        device->SetProjectionMatrix(Matrix4x4f::kIdentity);
        device->SetWorldMatrix(Matrix4x4f::kIdentity);
    }

    GpuProgramCreateOutput m_RedTriangleOutput;
};

// Cleared to (0.25, 0.5, 0.75, 1) through the clear's state and drawn through DrawBuffers: the
// triangle's colour where the device matrices place it, the clear colour elsewhere; moving it with
// the world matrix moves the colour.
TEST_F(DeviceDrawDisplayTest, ATriangleLandsWhereTheDeviceMatricesPutIt)
{
    GpuProgram* const made = BindRedTriangleOnDisplay();
    if (made == nullptr)
        return;
    const TriangleDraw triangle = MakeTriangleDraw();
    SetUpPlainView();

    const float clearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const Pixel red = {32, 32, {255, 0, 0, 255}};
    const std::vector<Pixel> clearCorners = {{0, 0, {64, 128, 191, 255}}, {63, 63, {64, 128, 191, 255}},
                                             {0, 63, {64, 128, 191, 255}}, {63, 0, {64, 128, 191, 255}}};

    device->GetStateObjects().PrepareClearState(true, true, false, clearColor, 1.0f, 0);
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    Draw(triangle);
    std::vector<Pixel> expected = clearCorners;
    expected.push_back(red);
    ExpectPixels(expected, "centred");

    // Half the view to the right: the centre shows the clear colour, x = 0.5 the triangle.
    Matrix4x4f moved = Matrix4x4f::kIdentity;
    moved.Get(0, 3) = 0.5f;
    device->GetStateObjects().PrepareClearState(true, true, false, clearColor, 1.0f, 0);
    device->SetWorldMatrix(moved);
    Draw(triangle);
    expected = clearCorners;
    expected.push_back(Pixel{32, 32, {64, 128, 191, 255}});
    expected.push_back(Pixel{48, 32, {255, 0, 0, 255}});
    ExpectPixels(expected, "moved");

    device->DeleteBuffer(triangle.vertices);
    device->DestroyGpuProgram(made);
}

// Draws prepared by BeforeDrawCall, on the software rasteriser: each triangle lands where the world
// matrix set last before its draw puts it, also one set between BeforeDrawCall and the draw, which
// the draw sends; where the world BeforeDrawCall sent would have put it the clear colour stays.
// A quarter of the view left or right moves the triangle's middle row (x from -0.3 to 0.3) to
// pixels 6-25 or 38-57 of 64.
TEST_F(DeviceDrawDisplayTest, DrawsAfterBeforeDrawCallLandWhereTheWorldSetLastPutsThem)
{
    GpuProgram* const made = BindRedTriangleOnDisplay();
    if (made == nullptr)
        return;
    const TriangleDraw triangle = MakeTriangleDraw();
    SetUpPlainView();
    const auto world = [](float x)
    {
        Matrix4x4f m = Matrix4x4f::kIdentity;
        m.Get(0, 3) = x;
        return m;
    };
    const float clearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    device->GetStateObjects().PrepareClearState(true, true, false, clearColor, 1.0f, 0);

    device->SetWorldMatrix(world(-0.5f));
    device->BeforeDrawCall();
    Draw(triangle);
    device->SetWorldMatrix(world(0));
    device->BeforeDrawCall();
    device->SetWorldMatrix(world(0.5f));
    Draw(triangle);
    ExpectPixels({{16, 32, {255, 0, 0, 255}},
                  {32, 32, {64, 128, 191, 255}},
                  {48, 32, {255, 0, 0, 255}},
                  {0, 0, {64, 128, 191, 255}},
                  {63, 63, {64, 128, 191, 255}}},
                 "left, then right of the centre");

    device->DeleteBuffer(triangle.vertices);
    device->DestroyGpuProgram(made);
}

// Indexed draws that repeat their declaration, streams and index buffer, on the software
// rasteriser: each picture is the triangle its indices pick from the vertices as they are at that
// draw, through a rewrite of the index buffer, of the vertex buffer (both re-specified while the
// frame's draws still read them) and a reset of the device's state. The vertices hold a triangle
// left of the centre (0-2) and one right of it (3-5), each around its sample point.
TEST_F(DeviceDrawDisplayTest, RepeatedIndexedDrawsDrawTheTriangleTheirBuffersHoldAtEachDraw)
{
    GpuProgram* const made = BindRedTriangleOnDisplay();
    if (made == nullptr)
        return;

    // Left: x -0.9..-0.1 (pixels 3..29), right: x 0.1..0.9 (pixels 35..61); the sample rows at
    // y 0 (pixel 32) lie inside either, the samples at pixels 16 and 48.
    const float leftThenRight[18] = {-0.9f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f, -0.1f, -0.5f, 0.0f,
                                     0.1f,  -0.5f, 0.0f, 0.5f,  0.5f, 0.0f, 0.9f,  -0.5f, 0.0f};
    float rightThenLeft[18];
    memcpy(rightThenLeft, leftThenRight + 9, sizeof(float) * 9);
    memcpy(rightThenLeft + 9, leftThenRight, sizeof(float) * 9);
    const uint16_t first[3] = {0, 1, 2};
    const uint16_t second[3] = {3, 4, 5};
    GfxBuffer* vertices = device->CreateVertexBuffer();
    device->UpdateBuffer(vertices, 0, 0, sizeof(leftThenRight), leftThenRight, 0);
    GfxBuffer* firstIndices = device->CreateIndexBuffer();
    device->UpdateBuffer(firstIndices, 0, 0, sizeof(first), first, 0);
    GfxBuffer* secondIndices = device->CreateIndexBuffer();
    device->UpdateBuffer(secondIndices, 0, 0, sizeof(second), second, 0);
    const RedTrianglePositionLayout layout;
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    const VertexStream stream = {vertices, 12};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 3, 0, 0, 6, 1, 0};
    const uint32_t positionChannel = 1;

    const float clearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const uint8_t clear[4] = {64, 128, 191, 255};
    const uint8_t red[4] = {255, 0, 0, 255};
    struct Step
    {
        const char* what;
        std::function<void()> before;
        GfxBuffer* indices;
        bool rightRed;
    };
    const Step steps[] = {
        {"the first indices", [] {}, firstIndices, false},
        {"the same draw again", [] {}, firstIndices, false},
        {"the second indices", [] {}, secondIndices, true},
        {"the first indices again", [] {}, firstIndices, false},
        {"the first index buffer rewritten to the second triangle",
         [&] { device->UpdateBuffer(firstIndices, 0, 0, sizeof(second), second, 0); }, firstIndices, true},
        {"the vertices rewritten with the triangles swapped",
         [&] { device->UpdateBuffer(vertices, 0, 0, sizeof(rightThenLeft), rightThenLeft, 0); }, firstIndices, false},
        {"the device's state reset", [&] { device->InvalidateState(); }, firstIndices, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.before();
        // Every step sets the pass up again, as a frame does: the reset forgets it with the rest.
        BindWithEmptyValues(made, m_RedTriangleOutput);
        SetUpPlainView();
        device->GetStateObjects().PrepareClearState(true, true, false, clearColor, 1.0f, 0);
        // Prepared first and with the pass's channel word, as a renderer's draws come, so that a
        // repeat is the draw call alone.
        device->BeforeDrawCall();
        device->DrawBuffers(step.indices, &stream, 1, &range, 1, declaration, &positionChannel);
        uint8_t left[4] = {};
        uint8_t right[4] = {};
        device->GetStateCache().gl.glReadPixels(16, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
        device->GetStateCache().gl.glReadPixels(48, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
        EXPECT_EQ(0, memcmp(step.rightRed ? clear : red, left, 4)) << int(left[0]) << " " << int(left[2]);
        EXPECT_EQ(0, memcmp(step.rightRed ? red : clear, right, 4)) << int(right[0]) << " " << int(right[2]);
    }
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(firstIndices);
    device->DeleteBuffer(secondIndices);
    device->DestroyGpuProgram(made);
}

// Immediate-mode quads go through the transient geometry, which turns them into triangles (the
// device has no quad primitive): the same pixels whether its chunks are packed behind one another
// (append mode, range mapping) or each piece has its own (exact mode).
TEST_F(DeviceDrawDisplayTest, ImmediateQuadsDrawTheSamePixelsInAppendAndExactModes)
{
    GpuProgram* const made = BindRedTriangleOnDisplay();
    if (made == nullptr)
        return;
    SetUpPlainView();

    GLDeviceCaps* caps = device->GetStateCache().GetDeviceCaps();
    ASSERT_TRUE(caps->useMappedDynamicBuffers) << "llvmpipe maps buffer ranges";
    const float clearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const uint8_t clear[4] = {64, 128, 191, 255};
    const uint8_t red[4] = {255, 0, 0, 255};
    std::vector<std::vector<uint8_t>> images;
    for (const bool mapped : {true, false})
    {
        device->DestroyDynamicGeometry();
        caps->useMappedDynamicBuffers = mapped;
        device->GetStateObjects().PrepareClearState(true, true, false, clearColor, 1.0f, 0);
        // Two quads: the left half of the view's lower band, and a square at the top right.
        device->ImmediateBegin(kPrimitiveQuads, nullptr);
        const float quads[8][2] = {{-1.0f, -1.0f}, {0.0f, -1.0f}, {0.0f, -0.5f}, {-1.0f, -0.5f},
                                   {0.5f, 0.5f},   {1.0f, 0.5f},  {1.0f, 1.0f},  {0.5f, 1.0f}};
        for (const auto& corner : quads)
            device->ImmediateVertex(corner[0], corner[1], 0.0f);
        device->ImmediateEnd();
        std::vector<uint8_t> image(64 * 64 * 4);
        device->GetStateCache().gl.glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        images.push_back(image);
        SCOPED_TRACE(mapped ? "append" : "exact");
        EXPECT_EQ(0, memcmp(&image[(4 * 64 + 8) * 4], red, 4)) << "inside the band";
        EXPECT_EQ(0, memcmp(&image[(4 * 64 + 40) * 4], clear, 4)) << "right of the band";
        EXPECT_EQ(0, memcmp(&image[(60 * 64 + 60) * 4], red, 4)) << "inside the square";
        EXPECT_EQ(0, memcmp(&image[(32 * 64 + 32) * 4], clear, 4)) << "the centre";
    }
    caps->useMappedDynamicBuffers = true;
    EXPECT_TRUE(images[0] == images[1]);
    device->DestroyDynamicGeometry();
    device->DestroyGpuProgram(made);
}
