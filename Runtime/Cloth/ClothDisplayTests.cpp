// The cloth hook of player-loop position 71 on the OpenGL device under a private X server: a flat
// skinned grid held by its top row, driven only through the hook frame by frame, skins its pose on
// the CPU, steps and writes its simulated vertices into the renderer's GL vertex buffer; a frame
// whose rendering is off leaves the cloth and the buffer alone. Kept out of the unity units: the X
// server support brings Xlib's macros.

#include <gtest/gtest.h>

#include "Platform/PhysicsKit/ClothKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Cloth/Testing/ClothWorldTest.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/Asset/SkinnedVertexBuffer.h"

#include "Runtime/GfxDevice/opengles/Objects/GLDraw.h"
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"

#include <GL/glx.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

namespace clothdisplay
{
const int kSide = 10;
const float kFree = 3.4028235e38f;

// The display fixture's device, opened and closed from inside the cloth world's fixture.
class DisplayDevice : public CoreDeviceDisplayTest
{
public:
    DisplayDevice() : CoreDeviceDisplayTest(false) {}
    void Open() { SetUp(); }
    void Close() { TearDown(); }
    GfxDeviceGLES* Device() const { return device; }
    void TestBody() override {}
};

// What the GL buffer object holds, read straight from the driver.
std::vector<float> ReadBufferFloats(const GfxBuffer& buffer)
{
    const auto getBufferData = reinterpret_cast<PFNGLGETNAMEDBUFFERSUBDATAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetNamedBufferSubData")));
    const GeometryBufferGLES& geometry = static_cast<const GeometryBufferGLES&>(buffer);
    std::vector<float> floats(buffer.m_Size / sizeof(float), 0.0f);
    if (getBufferData != nullptr && geometry.GetGLName() != 0)
        getBufferData(geometry.GetGLName(), 0, static_cast<GLsizeiptr>(floats.size() * sizeof(float)), floats.data());
    return floats;
}

bool g_RenderingEnabled = true;
bool RenderingEnabled()
{
    return g_RenderingEnabled;
}
} // namespace clothdisplay

class ClothDisplayTest : public ClothWorldTest
{
protected:
    void SetUp() override
    {
        ClothWorldTest::SetUp();
        m_Display.Open();
        if (m_Display.Device() == nullptr)
            GTEST_SKIP() << "no display";
        SetGfxDevice(m_Display.Device());
        // The hook takes the time manager's step: one sixtieth a frame.
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(60);
        m_PreviousTime = GetGlobalManager(kTimeManagerSlot);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        clothdisplay::g_RenderingEnabled = true;
        SetPlayerFrameQueries({nullptr, &clothdisplay::RenderingEnabled, nullptr});
    }
    void TearDown() override
    {
        SetPlayerFrameQueries({nullptr, nullptr, nullptr});
        if (m_Time != nullptr)
        {
            SetGlobalManager(kTimeManagerSlot, m_PreviousTime);
            DestroyObjectNow(m_Time);
        }
        // The renderers give their device buffers back before the device goes.
        ClothWorldTest::TearDown();
        if (m_Display.Device() != nullptr)
            SetGfxDevice(nullptr);
        m_Display.Close();
    }

    // One frame as the player loop runs it: the clock, the cloth's late update (which fades it in
    // from its skinned pose; the fixture has no late-update list to run it), then the hook at
    // position 71.
    void Frame()
    {
        m_Time->Update();
        ASSERT_FLOAT_EQ(1.0f / 60.0f, m_Time->GetDeltaTime());
        m_Cloth->LateUpdate();
        PlayerLoopFunction hook = GetPlayerLoopHook(71);
        ASSERT_EQ(&ClothUpdateHook, hook);
        hook();
    }

    clothdisplay::DisplayDevice m_Display;
    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    Cloth* m_Cloth = nullptr;
};

TEST_F(ClothDisplayTest, TheHookSkinsStepsAndUploadsTheClothToTheRenderersBufferOnlyWhileRendering)
{
    using clothdisplay::kSide;
    // Flat in x-z: rows run along -z from the held one at z = 0.
    ClothTesting::GridMesh grid = ClothTesting::MakeGridMesh(kSide, 1.0f);
    for (Vector3f& p : grid.positions)
        p = Vector3f(p.x, 0.0f, p.y);
    Mesh& mesh = MakeMesh(grid);
    GameObject& object = MakeClothObject(&mesh);
    Cloth& cloth = ClothOf(object);
    m_Cloth = &cloth;
    SkinnedMeshRenderer& renderer = RendererOf(object);
    std::vector<ClothConstrainCoefficients> coefficients(kSide * kSide,
                                                         ClothConstrainCoefficients{clothdisplay::kFree, clothdisplay::kFree});
    for (int column = 0; column < kSide; ++column)
        coefficients[column].maxDistance = 0.0f;
    cloth.SetCoefficients(coefficients.data());
    cloth.CreatePhysicsCloth();
    ASSERT_NE(nullptr, cloth.GetPhysicsCloth());
    // What culling does for a renderer in view: it joins the skinning list.
    renderer.OnBecameVisible();
    const auto particles = [&cloth]() {
        PhysicsKit::KitClothParticleData* data = cloth.GetPhysicsCloth()->lockParticleData(false);
        std::vector<Vector3f> positions;
        if (data == nullptr)
            return positions;
        for (int i = 0; i < kSide * kSide; ++i)
            positions.push_back(data->particles[i].pos);
        data->unlock();
        return positions;
    };

    // Falling from the plane, a frame with rendering off neither steps nor uploads; the next one
    // with it on moves the cloth on.
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    ASSERT_NE(nullptr, renderer.GetSkinnedVertexBuffer());
    const GfxBuffer* buffer = renderer.GetSkinnedVertexBuffer()->GetBuffer();
    ASSERT_NE(nullptr, buffer);
    const std::vector<float> falling = clothdisplay::ReadBufferFloats(*buffer);
    const std::vector<Vector3f> fallingParticles = particles();
    clothdisplay::g_RenderingEnabled = false;
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_EQ(falling, clothdisplay::ReadBufferFloats(*buffer));
    EXPECT_EQ(fallingParticles, particles());
    clothdisplay::g_RenderingEnabled = true;
    Frame();
    EXPECT_NE(falling, clothdisplay::ReadBufferFloats(*buffer));
    EXPECT_NE(fallingParticles, particles());

    for (int frame = 0; frame < 120; ++frame)
        Frame();
    // The buffer may have been replaced by a new one while a draw still held the old.
    buffer = renderer.GetSkinnedVertexBuffer()->GetBuffer();
    const dynamic_array<uint8_t>& written = renderer.GetCPUSkinnedVertices();
    ASSERT_EQ(static_cast<size_t>(kSide * kSide * sizeof(Vector3f)), written.size());
    ASSERT_EQ(written.size(), static_cast<size_t>(buffer->m_Size));
    const std::vector<float> uploaded = clothdisplay::ReadBufferFloats(*buffer);
    ASSERT_EQ(0, std::memcmp(uploaded.data(), written.data(), written.size()));

    // The held row stays where the mesh has it; the free rows fell from the plane and hang within
    // the cloth's length below it.
    const auto position = [&](int vertex) {
        return Vector3f(uploaded[3 * vertex], uploaded[3 * vertex + 1], uploaded[3 * vertex + 2]);
    };
    for (int column = 0; column < kSide; ++column)
    {
        EXPECT_NEAR(0.0f, position(column).y, 1e-4f) << column;
        const float below = position(column).y - position((kSide - 1) * kSide + column).y;
        EXPECT_GT(below, 0.5f) << column;
        EXPECT_LT(below, 1.05f) << column;
    }
}
