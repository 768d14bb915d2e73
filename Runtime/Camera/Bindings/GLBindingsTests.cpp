#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
// Records the immediate calls as text and passes them on, records plug-in callbacks, and keeps the
// matrices as a real device does (the null device drops them).
class ImmediateRecordingDevice : public NullGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& m) override { GfxDevice::SetWorldMatrix(m); }
    void SetViewMatrix(const Matrix4x4f& m) override { GfxDevice::SetViewMatrix(m); }
    void SetProjectionMatrix(const Matrix4x4f& m) override { GfxDevice::SetProjectionMatrix(m); }
    const Matrix4x4f& GetWorldViewMatrix() const override { return GfxDevice::GetWorldViewMatrix(); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return GfxDevice::GetProjectionMatrix(); }

    void ImmediateBegin(int primitiveType, const void* channelAssigns) override
    {
        calls += "begin " + std::to_string(primitiveType) + (channelAssigns != nullptr && channelAssigns == channels ? " pass" : " all") + ";";
        NullGfxDevice::ImmediateBegin(primitiveType, channelAssigns);
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        calls += "v;";
        NullGfxDevice::ImmediateVertex(x, y, z);
    }
    void ImmediateColor(float r, float g, float b, float a) override
    {
        calls += "c " + std::to_string(int(r)) + std::to_string(int(g)) + std::to_string(int(b)) + std::to_string(int(a)) + ";";
        NullGfxDevice::ImmediateColor(r, g, b, a);
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        calls += "uv " + std::to_string(x).substr(0, 4) + " " + std::to_string(y).substr(0, 4) + " " + std::to_string(int(z)) + ";";
        NullGfxDevice::ImmediateTexCoordAll(x, y, z);
    }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        calls += "uv" + std::to_string(unit) + ";";
        NullGfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateEnd() override
    {
        calls += "end;";
        NullGfxDevice::ImmediateEnd();
    }
    void IssuePluginEventCallback(void (*callback)(int), int eventId) override
    {
        callbacks.push_back({callback, eventId});
    }

    std::string calls;
    const uint32_t* channels = nullptr;
    std::vector<std::pair<void (*)(int), int>> callbacks;
};

void PluginCallback(int)
{
}

class GLBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_Device.SetProjectionMatrix(Matrix4x4f::kIdentity);
        m_Device.SetViewMatrix(Matrix4x4f::kIdentity);
        m_SavedOpenGL = GetGraphicsCaps()->usesOpenGLTextureCoords;
    }
    void TearDown() override
    {
        // The stacks outlive every test: leave them at their first level.
        while (true)
        {
            LogCapture quiet;
            Call("Pop", 1);
            if (quiet.Count("Matrix stack empty") > 0)
                break;
        }
        SetLastSetPass(0, nullptr);
        GetGraphicsCaps()->usesOpenGLTextureCoords = m_SavedOpenGL;
        SetGfxDevice(m_SavedDevice);
        TransformBindingTest::TearDown();
    }

    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("GLCalls", method, values...));
    }

    static Matrix4x4f Translation(float x)
    {
        Matrix4x4f m = Matrix4x4f::kIdentity;
        m.GetPtr()[12] = x;
        return m;
    }

    ImmediateRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    bool m_SavedOpenGL = false;
};

TEST_F(GLBindingsTest, TheAreaListsTheGLMembersAfterTheScreen)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(11);
    ASSERT_NE(nullptr, area);
    int first = -1;
    int count = 0;
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        if (std::string(area->names[i]).rfind("ZanthEngine.GL::", 0) != 0)
            continue;
        if (first < 0)
            first = i;
        EXPECT_EQ(first + count, i) << area->names[i];
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
        ++count;
    }
    EXPECT_EQ(37, count);
    ASSERT_GT(first, 0);
    EXPECT_STREQ("ZanthEngine.Screen::set_sleepTimeout", area->names[first - 1]);
    EXPECT_STREQ("ZanthEngine.GL::Vertex3", area->names[first]);
    EXPECT_STREQ("ZanthEngine.MeshRenderer::get_additionalVertexStreams", area->names[first + 37]);
}

TEST_F(GLBindingsTest, ModesMapToTheDevicesKindsWithTheLastPassChannelsAndOthersRaise)
{
    struct Case
    {
        int mode;
        const char* outcome;
        const char* calls;
    };
    const Case cases[] = {
        // The out-of-range unit 4 still reaches the device, which ignores it.
        {4, "", "begin 0 all;c 1001;v;v;uv 0.50 0.25 0;uv4;v;end;"},
        {5, "", "begin 1 all;c 1001;v;v;uv 0.50 0.25 0;uv4;v;end;"},
        {7, "", "begin 2 all;c 1001;v;v;uv 0.50 0.25 0;uv4;v;end;"},
        {1, "", "begin 3 all;c 1001;v;v;uv 0.50 0.25 0;uv4;v;end;"},
        // Nothing is begun for a bad mode; the raise skips the rest of the script.
        {2, "ZanthException: Invalid mode for GL.Begin", ""},
        {0, "ZanthException: Invalid mode for GL.Begin", ""},
    };
    for (const Case& c : cases)
    {
        m_Device.calls.clear();
        EXPECT_EQ(c.outcome, Call("Primitive", c.mode)) << c.mode;
        EXPECT_EQ(c.calls, m_Device.calls) << c.mode;
    }

    // After a SetPass, the primitive takes that pass's channels.
    static const uint32_t passChannels[4] = {1, 2, 3, 4};
    static const int passTag = 0;
    SetLastSetPass(1, reinterpret_cast<const Pass*>(&passTag), passChannels);
    m_Device.channels = passChannels;
    m_Device.calls.clear();
    EXPECT_EQ("", Call("Primitive", 4));
    EXPECT_EQ(0u, m_Device.calls.find("begin 0 pass;"));
    // A failed SetPass leaves no channels.
    SetLastSetPass(1, nullptr, passChannels);
    m_Device.calls.clear();
    EXPECT_EQ("", Call("Primitive", 4));
    EXPECT_EQ(0u, m_Device.calls.find("begin 0 all;"));
}

TEST_F(GLBindingsTest, FifteenSavesFitTheSixteenthLogsOncePerStackAndPopsRestoreEachLevel)
{
    LogCapture log;
    for (int level = 1; level <= 15; ++level)
    {
        m_Device.SetWorldMatrix(Translation(float(level)));
        EXPECT_EQ("", Call("Push", 1));
    }
    EXPECT_EQ(0u, log.Entries().size());
    m_Device.SetWorldMatrix(Translation(16.0f));
    EXPECT_EQ("", Call("Push", 1));
    EXPECT_EQ(3, log.Count("Matrix stack full depth reached"));
    for (int level = 15; level >= 1; --level)
    {
        EXPECT_EQ("", Call("Pop", 1));
        EXPECT_EQ(float(level), m_Device.GetWorldMatrix().GetPtr()[12]) << level;
    }
    // Nothing saved: three logs, and the matrices of the last outermost save stay applied.
    EXPECT_EQ("", Call("Pop", 1));
    EXPECT_EQ(3, log.Count("Matrix stack empty"));
    EXPECT_EQ(1.0f, m_Device.GetWorldMatrix().GetPtr()[12]);
}

TEST_F(GLBindingsTest, MultMatrixReplacesTheWorldAndInvalidateStateKeepsTheMatrices)
{
    EXPECT_EQ("3|0", Call("MultTwiceThenIdentity", 3.0f, 2));

    EXPECT_EQ("", Call("SetWorld", 5.0f));
    EXPECT_EQ(5.0f, m_Device.GetWorldMatrix().GetPtr()[12]);
    EXPECT_EQ(5.0f, m_Device.GetWorldViewMatrix().GetPtr()[12]);
    Matrix4x4f view = Translation(-2.0f);
    m_Device.SetViewMatrix(view);
    m_Device.SetWorldMatrix(Translation(5.0f));
    Matrix4x4f projection = Matrix4x4f::kIdentity;
    projection.GetPtr()[0] = 0.5f;
    m_Device.SetProjectionMatrix(projection);
    LogCapture log;
    EXPECT_EQ("", Call("InvalidateState"));
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_EQ(5.0f, m_Device.GetWorldMatrix().GetPtr()[12]);
    EXPECT_EQ(-2.0f, m_Device.GetViewMatrix().GetPtr()[12]);
    EXPECT_EQ(0.5f, m_Device.GetProjectionMatrix().GetPtr()[0]);
}

TEST_F(GLBindingsTest, PixelMatricesAndTheGPUProjection)
{
    EXPECT_EQ("", Call("LoadPixelMatrix", 0.0f, 800.0f, 0.0f, 600.0f));
    const float* p = m_Device.GetProjectionMatrix().GetPtr();
    EXPECT_FLOAT_EQ(2.0f / 800.0f, p[0]);
    EXPECT_FLOAT_EQ(2.0f / 600.0f, p[5]);
    EXPECT_FLOAT_EQ(-2.0f / 101.0f, p[10]);
    EXPECT_FLOAT_EQ(-1.0f, p[12]);
    EXPECT_FLOAT_EQ(-1.0f, p[13]);
    EXPECT_FLOAT_EQ(-99.0f / 101.0f, p[14]);

    // OpenGL conventions leave the matrix as it is, whatever the texture flag.
    GetGraphicsCaps()->usesOpenGLTextureCoords = true;
    EXPECT_EQ("2,3,4,-1", Call("GPUProjection", true));
    EXPECT_EQ("2,3,4,-1", Call("GPUProjection", false));
}

TEST_F(GLBindingsTest, InvertCullingIsTheDevicesFlagAndANullPluginCallbackIssuesNothing)
{
    EXPECT_EQ("10", Call("InvertCulling", true));
    EXPECT_FALSE(m_Device.GetUserBackfaceMode());
    EXPECT_EQ("01", Call("InvertCulling", false));
    EXPECT_TRUE(m_Device.GetUserBackfaceMode());
    m_Device.SetUserBackfaceMode(false);

    EXPECT_EQ("", Call("PluginEvent", 0, 0, 7));
    EXPECT_TRUE(m_Device.callbacks.empty());
    const uint64_t address = reinterpret_cast<uintptr_t>(&PluginCallback);
    EXPECT_EQ("", Call("PluginEvent", static_cast<int>(static_cast<uint32_t>(address)), static_cast<int>(address >> 32), 9));
    ASSERT_EQ(1u, m_Device.callbacks.size());
    EXPECT_EQ(&PluginCallback, m_Device.callbacks[0].first);
    EXPECT_EQ(9, m_Device.callbacks[0].second);
}
} // namespace
