// The GI debug view: the target list of the scene mapping, stepping the selection by object and by
// system, the automatic advance, and the drawing's rectangles and box on a recording device.
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Testing/RecordingRuntimeManagerTest.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/TwoStageShader.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
const bool g_GIDebugClassesForTests = (AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks),
                                       AddCoreClassHookInstallerForTests(&InstallTextureClassHooks),
                                       AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks), true);

double g_DebugNow = 0.0;
double DebugTestClock()
{
    return g_DebugNow;
}

Hash128 DebugSystemHash(uint8_t tag)
{
    Hash128 hash;
    hash.hashData.bytes[0] = tag;
    hash.hashData.bytes[15] = 0x5a;
    return hash;
}

class GIDebugVisualisationTest : public RecordingRuntimeManagerTest<LightingTestFixtures::LightingTest>
{
protected:
    void SetUp() override
    {
        RecordingRuntimeManagerTest::SetUp();
        m_LightmapSettings = static_cast<LightmapSettings*>(NewObjectOf(g_LightmapSettingsClassRecord));
        SetGlobalManager(kLightmapSettingsSlot, m_LightmapSettings);
        g_DebugNow = 100.0;
        m_View.SetClock(&DebugTestClock);
    }
    void TearDown() override
    {
        m_View.ClearSelection();
        SetEnlightenRuntimeManager(nullptr);
        SetGlobalManager(kLightmapSettingsSlot, nullptr);
        RecordingRuntimeManagerTest::TearDown();
    }
    // One renderer entry per tag, each of its own object, in systems named by the tags.
    std::vector<Object*> MapRenderers(std::initializer_list<uint8_t> systemTags)
    {
        EnlightenSceneMapping& mapping = m_LightmapSettings->GetEnlightenSceneMapping();
        mapping.Clear();
        std::vector<Object*> objects;
        std::vector<uint8_t> systems;
        for (uint8_t tag : systemTags)
        {
            int32_t systemIndex = -1;
            for (size_t s = 0; s < systems.size(); ++s)
                if (systems[s] == tag)
                    systemIndex = static_cast<int32_t>(s);
            if (systemIndex < 0)
            {
                systemIndex = static_cast<int32_t>(systems.size());
                systems.push_back(tag);
                mapping.m_Systems.push_back(EnlightenSystemInformation{static_cast<uint32_t>(mapping.m_Renderers.size()), 0,
                                                                      -1, 0, 0, DebugSystemHash(tag), DebugSystemHash(tag)});
            }
            ++mapping.m_Systems[systemIndex].rendererSize;
            Object* object = NewGameObject();
            objects.push_back(object);
            mapping.m_Renderers.push_back(
                EnlightenRendererInformation{object->GetInstanceID(), Vector4f(1, 1, 0, 0), systemIndex, Hash128()});
        }
        mapping.BuildRendererLookup();
        return objects;
    }
    void InstallManager() { SetEnlightenRuntimeManager(m_Manager); }

    LightmapSettings* m_LightmapSettings = nullptr;
    GIDebugVisualisation m_View;
};

TEST_F(GIDebugVisualisationTest, TheTargetListFollowsTheMappingsRenderers)
{
    dynamic_array<GIDebugTarget> targets(kMemTempAlloc);
    CollectGIDebugTargets(targets);
    EXPECT_TRUE(targets.empty());

    std::vector<Object*> objects = MapRenderers({1, 1, 2});
    // An entry without an object stays in the list, with its system.
    m_LightmapSettings->GetEnlightenSceneMapping().m_Renderers[1].renderer = 0;
    CollectGIDebugTargets(targets);
    ASSERT_EQ(3u, targets.size());
    EXPECT_EQ(objects[0], targets[0].object);
    EXPECT_EQ(nullptr, targets[1].object);
    EXPECT_EQ(DebugSystemHash(1), targets[1].systemHash);
    EXPECT_EQ(objects[2], targets[2].object);
    EXPECT_EQ(DebugSystemHash(2), targets[2].systemHash);
}

TEST_F(GIDebugVisualisationTest, SkippingInstancesWrapsAroundTheTargets)
{
    std::vector<Object*> objects = MapRenderers({1, 2, 3, 4, 5});
    struct Case
    {
        int32_t from, skip, expected;
    };
    const Case cases[] = {{3, 4, 2}, {0, -7, 3}, {4, 1, 0}, {2, 0, 2}, {0, 12, 2}};
    for (const Case& c : cases)
    {
        m_View.ClearSelection();
        m_View.CycleSkipInstances(c.from);
        ASSERT_EQ(c.from, m_View.GetCycleIndex());
        m_View.CycleSkipInstances(c.skip);
        EXPECT_EQ(c.expected, m_View.GetCycleIndex()) << c.from << " by " << c.skip;
        EXPECT_EQ(objects[c.expected]->GetInstanceID(), m_View.GetSelectedInstanceID());
        EXPECT_EQ(DebugSystemHash(static_cast<uint8_t>(c.expected + 1)), m_View.GetSelectedSystemHash());
    }
    // No targets: nothing moves.
    m_LightmapSettings->GetEnlightenSceneMapping().Clear();
    m_View.CycleSkipInstances(1);
    EXPECT_EQ(2, m_View.GetCycleIndex());
}

TEST_F(GIDebugVisualisationTest, SkippingSystemsLandsOnTheFirstTargetOfTheNextSystem)
{
    std::vector<Object*> objects = MapRenderers({'X', 'X', 'Y', 'Y', 'Z'});
    struct Case
    {
        int32_t skip, expected;
    };
    for (const Case& c : {Case{1, 2}, Case{2, 4}, Case{-1, 4}, Case{3, 0}})
    {
        m_View.ClearSelection();
        m_View.CycleSkipInstances(0);
        ASSERT_EQ(objects[0]->GetInstanceID(), m_View.GetSelectedInstanceID());
        m_View.CycleSkipSystems(c.skip);
        EXPECT_EQ(c.expected, m_View.GetCycleIndex()) << c.skip;
        EXPECT_EQ(objects[c.expected]->GetInstanceID(), m_View.GetSelectedInstanceID()) << c.skip;
    }

    // One system only: the walk comes round and nothing changes.
    objects = MapRenderers({'X', 'X', 'X'});
    m_View.ClearSelection();
    m_View.CycleSkipInstances(1);
    m_View.CycleSkipSystems(1);
    EXPECT_EQ(1, m_View.GetCycleIndex());
    EXPECT_EQ(objects[1]->GetInstanceID(), m_View.GetSelectedInstanceID());
}

TEST_F(GIDebugVisualisationTest, CyclingSelectsTheFirstTargetAndAdvancesEveryTwoSeconds)
{
    std::vector<Object*> objects = MapRenderers({1, 2, 3});
    InstallManager();
    m_View.CycleSkipInstances(2);
    m_View.SetPauseCycleMode(true);
    // Starting the cycle clears the selection, then selects the first target.
    m_View.SetCycleMode(true);
    m_View.SetPauseCycleMode(false);
    EXPECT_EQ(0, m_View.GetCycleIndex());
    EXPECT_EQ(objects[0]->GetInstanceID(), m_View.GetSelectedInstanceID());

    // The advance is checked at each render and comes after the interval has passed.
    g_DebugNow = 101.9;
    m_View.Render();
    EXPECT_EQ(0, m_View.GetCycleIndex());
    g_DebugNow = 102.01;
    m_View.Render();
    EXPECT_EQ(1, m_View.GetCycleIndex());
    g_DebugNow = 103.0;
    m_View.Render();
    EXPECT_EQ(1, m_View.GetCycleIndex());

    // Paused, time passes without an advance; playing again keeps the selection.
    m_View.SetPauseCycleMode(true);
    g_DebugNow = 110.0;
    m_View.Render();
    EXPECT_EQ(1, m_View.GetCycleIndex());
    m_View.SetPauseCycleMode(false);
    m_View.SetCycleMode(true);
    EXPECT_EQ(1, m_View.GetCycleIndex());

    // Stopping clears the selection.
    m_View.SetCycleMode(false);
    EXPECT_EQ(0, m_View.GetSelectedInstanceID());
    EXPECT_EQ(Hash128(), m_View.GetSelectedSystemHash());
}

TEST_F(GIDebugVisualisationTest, WithoutTheRuntimeManagerRenderingDoesNotAdvance)
{
    MapRenderers({1, 2, 3});
    m_View.SetCycleMode(true);
    g_DebugNow = 200.0;
    m_View.Render();
    EXPECT_EQ(0, m_View.GetCycleIndex());
    EXPECT_EQ(3, m_View.GetTexType());
}

TEST(GIDebugDrawingTest, TheOverlayIsScaledToTheScreenOrDrawnAtItsOwnSize)
{
    struct Case
    {
        int32_t screenWidth, screenHeight;
        float scale;
        std::array<int32_t, 4> texture, frame;
    };
    const Case cases[] = {
        {1024, 768, 1.0f, {5, 5, 1014, 507}, {4, 4, 1016, 509}},
        {600, 768, 1.0f, {5, 5, 590, 295}, {4, 4, 592, 297}},
        {1024, 768, 0.0f, {5, 5, 512, 256}, {4, 4, 514, 258}},
        // Half of 1014 is 507, whose half height 253 gives back a width of 506.
        {1024, 768, 0.5f, {5, 5, 506, 253}, {4, 4, 508, 255}},
    };
    for (const Case& c : cases)
    {
        const GIDebugOverlayRects rects = ComputeGIDebugOverlayRects(512, 256, c.screenWidth, c.screenHeight, c.scale);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.texture[i], rects.texture[i]) << c.screenWidth << " at " << c.scale;
            EXPECT_EQ(c.frame[i], rects.frame[i]) << c.screenWidth << " at " << c.scale;
        }
    }
    EXPECT_TRUE(UsesStaticLightmapUVs(5));
    EXPECT_TRUE(UsesStaticLightmapUVs(6));
    EXPECT_TRUE(UsesDynamicLightmapUVs(3));
}

// Records viewports, immediate-mode primitives and their vertices.
class GIDebugRecordingDevice : public ScriptedProgramDevice
{
public:
    struct Primitive
    {
        int type;
        GfxRectInt viewport;
        Matrix4x4f projection;
        std::vector<Vector3f> vertices;
    };
    void SetViewport(const GfxRectInt& rect) override { m_Viewport = rect; }
    GfxRectInt GetViewport() const override { return m_Viewport; }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { m_Projection = matrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    void ImmediateBegin(int type, const void*) override
    {
        primitives.push_back(Primitive{type, m_Viewport, m_Projection, {}});
    }
    void ImmediateVertex(float x, float y, float z) override { primitives.back().vertices.push_back(Vector3f(x, y, z)); }
    void ImmediateEnd() override {}

    std::vector<Primitive> primitives;

private:
    GfxRectInt m_Viewport{0, 0, 1, 1};
    Matrix4x4f m_Projection = Matrix4x4f::kIdentity;
};

class GIDebugDrawingDeviceTest : public LightingTestFixtures::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_OwnsContext = GetDefaultShaderPassContext() == nullptr;
        if (m_OwnsContext)
            CreateShaderPassContext(false);
        m_PreviousMapper = GetGlobalManagerOrNull(kScriptMapperSlot);
        m_Mapper = static_cast<ScriptMapper*>(NewObjectOf(g_ScriptMapperClassRecord));
        for (const char* name : {"Hidden/GIDebug/TextureUV", "Unlit/Color", "Hidden/GIDebug/UV1sAsPositions"})
        {
            Shader* shader = NewTwoStageShader(name, 1);
            m_Objects.push_back(shader);
            m_Mapper->GetShaders().Add(*shader);
        }
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_Texture = static_cast<Texture2D*>(NewObjectOf(g_Texture2DClassRecord));
        m_Texture->ResetToDefaults();
        m_Texture->Resize(512, 256, kTexFormatRGBA32, false);
        m_Device.SetViewport(GfxRectInt{0, 0, 1024, 768});
    }
    void TearDown() override
    {
        DestroyGIDebugMaterials();
        SetGlobalManager(kScriptMapperSlot, m_PreviousMapper);
        LightingTest::TearDown();
        if (m_OwnsContext)
            DestroyShaderPassContext();
        SetGfxDevice(m_PreviousDevice);
        *GetGraphicsCaps() = m_SavedCaps;
    }
    static void ExpectViewport(const GfxRectInt& expected, const GfxRectInt& actual)
    {
        EXPECT_EQ(expected.x, actual.x);
        EXPECT_EQ(expected.y, actual.y);
        EXPECT_EQ(expected.width, actual.width);
        EXPECT_EQ(expected.height, actual.height);
    }

    GIDebugRecordingDevice m_Device;
    Texture2D* m_Texture = nullptr;
    GraphicsCaps m_SavedCaps;
    GfxDevice* m_PreviousDevice = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    bool m_OwnsContext = false;
};

TEST_F(GIDebugDrawingDeviceTest, TheNativeSizeOverlayDrawsFrameThenTextureAndRestoresTheViewport)
{
    DrawGITextureOverlay(m_Texture, kGIDebugDynamicUVs, nullptr, 3, 0.0f);
    ASSERT_EQ(2u, m_Device.primitives.size());
    ExpectViewport(GfxRectInt{4, 4, 514, 258}, m_Device.primitives[0].viewport);
    ExpectViewport(GfxRectInt{5, 5, 512, 256}, m_Device.primitives[1].viewport);
    for (const GIDebugRecordingDevice::Primitive& quad : m_Device.primitives)
    {
        EXPECT_EQ(2, quad.type);
        ASSERT_EQ(4u, quad.vertices.size());
        EXPECT_EQ(Vector3f(1, 1, 0), quad.vertices[2]);
    }
    ExpectViewport(GfxRectInt{0, 0, 1024, 768}, m_Device.GetViewport());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Matrix4x4f::kIdentity.m_Data[i], m_Device.GetProjectionMatrix().m_Data[i]);

    // No texture: nothing.
    DrawGITextureOverlay(nullptr, kGIDebugDynamicUVs, nullptr, 3, 0.0f);
    EXPECT_EQ(2u, m_Device.primitives.size());
}

TEST_F(GIDebugDrawingDeviceTest, TheTextureInARectangleIsCutToTheClipRectangle)
{
    DrawGITextureInRect(m_Texture, nullptr, Rectf(50, 0, 100, 100), Rectf(0, 0, 100, 100), 3);
    ASSERT_EQ(1u, m_Device.primitives.size());
    ExpectViewport(GfxRectInt{50, 0, 50, 100}, m_Device.primitives[0].viewport);
    // The right half of the texture: the projection spans 0.5 to 1 across.
    Matrix4x4f expected;
    expected.MakeOrtho(0.5f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected.m_Data[i], m_Device.primitives[0].projection.m_Data[i]) << i;
    ExpectViewport(GfxRectInt{0, 0, 1024, 768}, m_Device.GetViewport());

    // Rectangles that overlap by less than a pixel draw nothing.
    DrawGITextureInRect(m_Texture, nullptr, Rectf(99.5f, 0, 100, 100), Rectf(0, 0, 100, 100), 3);
    EXPECT_EQ(1u, m_Device.primitives.size());
}

TEST_F(GIDebugDrawingDeviceTest, TheBoundsBoxIsDrawnOnePercentLargerAsTwelveLines)
{
    DrawGIBoundsBox(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)));
    ASSERT_EQ(1u, m_Device.primitives.size());
    const GIDebugRecordingDevice::Primitive& lines = m_Device.primitives[0];
    EXPECT_EQ(3, lines.type);
    ASSERT_EQ(24u, lines.vertices.size());
    Vector3f lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const Vector3f& v : lines.vertices)
    {
        lo = Vector3f(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = Vector3f(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    EXPECT_FLOAT_EQ(-1.01f, lo.x);
    EXPECT_FLOAT_EQ(-2.02f, lo.y);
    EXPECT_FLOAT_EQ(-3.03f, lo.z);
    EXPECT_FLOAT_EQ(3.03f, hi.z);
    // The bottom face's four edges come first, all at the lowest y.
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(-2.02f, lines.vertices[i].y);
    for (int i = 8; i < 16; ++i)
        EXPECT_FLOAT_EQ(2.02f, lines.vertices[i].y);
}
} // namespace
