#include "Runtime/Player/SplashScreen.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/EngineClasses/Testing/EngineClassesTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/TwoStageShader.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <vector>

namespace SplashScreenTesting
{
double g_Now = 0.0;
Sprite* g_EngineLogo = nullptr;

double ReadTestClock()
{
    return g_Now;
}

Sprite* FindTestEngineLogo()
{
    return g_EngineLogo;
}

// Keeps each immediate quad (as drawn: (x, y), (x, y + h), (x + w, y + h), (x + w, y)) with the
// colour and texture coordinates given before its vertices, and counts clears and presents.
class SplashRecordingDevice : public ScriptedProgramDevice
{
public:
    struct Quad
    {
        float x, y, width, height;
        float u, v, uvWidth, uvHeight;
        ColorRGBA color;
    };
    struct Vertex
    {
        float x, y, u, v;
        ColorRGBA color;
    };

    void ImmediateBegin(int primitiveType, const void* channels) override
    {
        primitives.push_back(primitiveType);
        withChannels = withChannels && channels != nullptr;
        m_Vertices.clear();
    }
    void ImmediateColor(float r, float g, float b, float a) override { m_Color = ColorRGBA(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float) override
    {
        m_U = x;
        m_V = y;
    }
    void ImmediateVertex(float x, float y, float) override { m_Vertices.push_back(Vertex{x, y, m_U, m_V, m_Color}); }
    void ImmediateEnd() override
    {
        if (m_Vertices.size() != 4)
        {
            malformed = true;
            return;
        }
        const Vertex& low = m_Vertices[0];
        const Vertex& high = m_Vertices[2];
        // The other two corners must close the rectangle.
        malformed = malformed || m_Vertices[1].x != low.x || m_Vertices[1].y != high.y || m_Vertices[3].x != high.x ||
                    m_Vertices[3].y != low.y || m_Vertices[1].v != high.v || m_Vertices[3].u != high.u;
        quads.push_back(Quad{low.x, low.y, high.x - low.x, high.y - low.y, low.u, low.v, high.u - low.u, high.v - low.v, low.color});
    }
    void Clear(uint32_t flags, const float color[4], float depth, int stencil) override
    {
        clears.push_back(flags);
        clearColor = ColorRGBA(color[0], color[1], color[2], color[3]);
        clearDepth = depth;
        clearStencil = stencil;
    }
    void PresentFrameRegion(const GfxRectInt*) override { ++presents; }
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        ++invalidHandled;
        return false;
    }

    void Forget()
    {
        quads.clear();
        primitives.clear();
        clears.clear();
        presents = 0;
    }

    std::vector<Quad> quads;
    std::vector<int> primitives;
    std::vector<uint32_t> clears;
    ColorRGBA clearColor;
    float clearDepth = 0.0f;
    int clearStencil = -1;
    int presents = 0;
    int invalidHandled = 0;
    bool valid = true;
    bool withChannels = true;
    bool malformed = false;

private:
    std::vector<Vertex> m_Vertices;
    ColorRGBA m_Color;
    float m_U = 0.0f;
    float m_V = 0.0f;
};

class SplashScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int width = 1920;
    int height = 1080;
};

class SplashTestHeadset : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    bool IsDeviceActive() const override { return active; }
    bool ShouldShowSplash() override { return showsSplash; }
    bool active = true;
    bool showsSplash = true;
};
} // namespace SplashScreenTesting

using namespace SplashScreenTesting;

// The player settings in slot 0, the clock the test moves and an engine logo of its own (64 x 32).
class SplashScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetSplashScreen();
        g_Now = 100.0;
        SetSplashScreenClock(&ReadTestClock);
        m_Previous = GetGlobalManagerOrNull(kPlayerSettingsSlot);
        m_Settings = static_cast<PlayerSettings*>(
            Object::CreateByFactory(&g_PlayerSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->ResetToDefaults();
        SetGlobalManager(kPlayerSettingsSlot, m_Settings);
        g_EngineLogo = NewLogo(64, 32);
        SetSplashEngineLogoLookup(&FindTestEngineLogo);
        Splash().m_ShowZanthSplashScreen = true;
        Splash().m_ShowZanthSplashLogo = true;
        Splash().m_SplashScreenLogos.clear();
    }
    void TearDown() override
    {
        SetSplashEngineLogoLookup(nullptr);
        SetSplashScreenClock(nullptr);
        ResetSplashScreen();
        SetGlobalManager(kPlayerSettingsSlot, m_Previous);
        DestroyObjectNow(m_Settings);
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        g_EngineLogo = nullptr;
    }

    SplashScreenSettings& Splash() { return m_Settings->m_SplashScreen; }

    Texture2D* NewTexture(int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->ResetToDefaults();
        texture->Resize(width, height, kTexFormatRGBA32, false);
        m_Objects.push_back(texture);
        return texture;
    }
    Sprite* NewLogo(int width, int height)
    {
        Texture2D* texture = NewTexture(width, height);
        Sprite* sprite = static_cast<Sprite*>(Object::CreateByFactory(&g_SpriteClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        sprite->ResetToDefaults();
        sprite->Initialize(*texture, Rectf(0, 0, static_cast<float>(width), static_cast<float>(height)), Vector2f(0.5f, 0.5f),
                           100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1, false, nullptr);
        m_Objects.push_back(sprite);
        return sprite;
    }
    void AddLogo(Sprite* sprite, float duration)
    {
        SplashScreenLogo logo;
        logo.logo.instanceID = sprite != nullptr ? sprite->GetInstanceID() : 0;
        logo.duration = duration;
        Splash().m_SplashScreenLogos.push_back(logo);
    }
    // The state after the clock has moved to `seconds` past the start.
    int StateAt(double seconds)
    {
        g_Now = 100.0 + seconds;
        IsSplashScreenFinished();
        return GetSplashScreenStatus().state;
    }

    PlayerSettings* m_Settings = nullptr;
    Object* m_Previous = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(SplashScreenTest, TheEngineLogoAloneShowsTwoSecondsThenTheBackgroundFadesForHalfASecond)
{
    EXPECT_FALSE(IsSplashScreenFinished()) << "enabled and not begun";
    BeginSplashScreen();
    const SplashScreenStatus status = GetSplashScreenStatus();
    EXPECT_EQ(kSplashShowingLogos, status.state);
    EXPECT_DOUBLE_EQ(2.0, status.phaseDuration);
    EXPECT_FLOAT_EQ(2.0f, status.totalDuration);
    EXPECT_FALSE(status.engineLogoBelow);
    EXPECT_NE(nullptr, status.currentTexture);

    EXPECT_EQ(kSplashShowingLogos, StateAt(1.99));
    EXPECT_FALSE(HasSplashLogosEnded());
    EXPECT_EQ(kSplashFadingOut, StateAt(2.0));
    EXPECT_TRUE(HasSplashLogosEnded());
    EXPECT_EQ(kSplashFadingOut, StateAt(2.49));
    EXPECT_EQ(kSplashFinished, StateAt(2.5));
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, LogoPhasesLastAtLeastTwoSecondsAndTheEngineLogoStripRunsUnderThem)
{
    Sprite* first = NewLogo(32, 32);
    Sprite* second = NewLogo(16, 32);
    AddLogo(first, 0.5f);
    AddLogo(second, 3.0f);
    // A stored negative duration counts as two seconds as well.
    AddLogo(nullptr, -4.0f);
    BeginSplashScreen();
    SplashScreenStatus status = GetSplashScreenStatus();
    EXPECT_TRUE(status.engineLogoBelow) << "the engine logo is not listed";
    EXPECT_FLOAT_EQ(7.0f, status.totalDuration);
    EXPECT_DOUBLE_EQ(2.0, status.phaseDuration);

    EXPECT_EQ(kSplashShowingLogos, StateAt(2.0));
    status = GetSplashScreenStatus();
    EXPECT_EQ(1, status.logoIndex);
    EXPECT_DOUBLE_EQ(3.0, status.phaseDuration);
    // The entry without a sprite is a blank phase of its full length.
    EXPECT_EQ(kSplashShowingLogos, StateAt(5.0));
    status = GetSplashScreenStatus();
    EXPECT_EQ(2, status.logoIndex);
    EXPECT_EQ(nullptr, status.currentTexture);
    EXPECT_DOUBLE_EQ(2.0, status.phaseDuration);
    EXPECT_EQ(kSplashShowingLogos, StateAt(6.9));
    EXPECT_EQ(kSplashFadingOut, StateAt(7.0));
}

TEST_F(SplashScreenTest, TheListedEngineLogoShowsInItsPlaceWithoutTheStrip)
{
    AddLogo(NewLogo(32, 32), 1.0f);
    AddLogo(g_EngineLogo, 2.5f);
    BeginSplashScreen();
    EXPECT_FALSE(GetSplashScreenStatus().engineLogoBelow);
    EXPECT_FLOAT_EQ(4.5f, GetSplashScreenStatus().totalDuration);
    EXPECT_EQ(kSplashShowingLogos, StateAt(2.0));
    EXPECT_DOUBLE_EQ(2.5, GetSplashScreenStatus().phaseDuration);
    EXPECT_NE(nullptr, GetSplashScreenStatus().currentTexture);
}

TEST_F(SplashScreenTest, WithoutAnyLogoTheLogoPhaseEndsAtTheFirstUpdate)
{
    Splash().m_ShowZanthSplashLogo = false;
    BeginSplashScreen();
    EXPECT_DOUBLE_EQ(0.0, GetSplashScreenStatus().phaseDuration) << "kept from the fresh state";
    EXPECT_EQ(kSplashFadingOut, StateAt(0.0));
    EXPECT_EQ(kSplashFinished, StateAt(0.5));
}

TEST_F(SplashScreenTest, AMissingEngineLogoStopsThePreparationAfterTheZoom)
{
    g_EngineLogo = nullptr;
    AddLogo(NewLogo(32, 32), 3.0f);
    BeginSplashScreen();
    const SplashScreenStatus status = GetSplashScreenStatus();
    EXPECT_FLOAT_EQ(0.0f, status.totalDuration);
    EXPECT_EQ(nullptr, status.currentTexture);
}

TEST_F(SplashScreenTest, PauseHoldsTheClockAndFadingOutWorksFromAnyState)
{
    BeginSplashScreen();
    g_Now = 101.0;
    SetSplashScreenPaused(true);
    EXPECT_EQ(kSplashShowingLogos, StateAt(10.0)) << "paused: no state change";
    g_Now = 110.0;
    SetSplashScreenPaused(false);
    // One second of the phase had passed before the pause.
    EXPECT_EQ(kSplashShowingLogos, StateAt(10.99));
    EXPECT_EQ(kSplashFadingOut, StateAt(11.0));

    for (int start : {kSplashNotStarted, kSplashShowingLogos, kSplashFinished})
    {
        ResetSplashScreen();
        g_Now = 200.0;
        if (start != kSplashNotStarted)
            BeginSplashScreen();
        if (start == kSplashFinished)
        {
            FadeOutSplashScreen();
            g_Now = 201.0;
            IsSplashScreenFinished();
        }
        g_Now = 300.0;
        FadeOutSplashScreen();
        EXPECT_EQ(kSplashFadingOut, GetSplashScreenStatus().state) << start;
        EXPECT_DOUBLE_EQ(0.5, GetSplashScreenStatus().phaseDuration) << start;
    }
}

TEST_F(SplashScreenTest, BeforeABeginTheSplashIsFinishedOnlyWhenDisabled)
{
    EXPECT_FALSE(IsSplashScreenFinished());
    Splash().m_ShowZanthSplashScreen = false;
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_EQ(kSplashNotStarted, GetSplashScreenStatus().state) << "asking begins nothing";
    // Begun by hand, the sequence runs whatever the setting says.
    BeginSplashScreen();
    EXPECT_FALSE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, TheContrastPushMovesTheBackgroundAwayFromTheLogosColour)
{
    struct Case
    {
        int style;
        ColorRGBA color;
        float opacity;
        ColorRGBA expected;
    };
    const Case cases[] = {
        // The white logo: a bright background is darkened towards opaque black, f = (1 - 0.5 / 0.8) * 1.
        {1, ColorRGBA(0.8f, 0.4f, 0.2f, 0.5f), 1.0f, ColorRGBA(0.5f, 0.25f, 0.125f, 0.6875f)},
        {1, ColorRGBA(0.5f, 0.4f, 0.2f, 1.0f), 1.0f, ColorRGBA(0.5f, 0.4f, 0.2f, 1.0f)},
        // The dark logo: a dark background is lightened towards opaque white, f = (1 - 0.5 / 0.8) / 2.
        {0, ColorRGBA(0.4f, 0.2f, 0.6f, 0.0f), 0.5f, ColorRGBA(0.5125f, 0.35f, 0.675f, 0.1875f)},
        {0, ColorRGBA(0.5f, 0.6f, 0.7f, 1.0f), 1.0f, ColorRGBA(0.5f, 0.6f, 0.7f, 1.0f)},
        // No push below an opacity of zero.
        {0, ColorRGBA(0.1f, 0.1f, 0.1f, 1.0f), -2.0f, ColorRGBA(0.1f, 0.1f, 0.1f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        Splash().m_SplashScreenLogoStyle = c.style;
        Splash().m_SplashScreenBackgroundColor = c.color;
        Splash().m_SplashScreenOverlayOpacity = c.opacity;
        const ColorRGBA pushed = GetSplashBackgroundColor();
        EXPECT_NEAR(c.expected.r, pushed.r, 1e-6f) << c.style << " " << c.opacity;
        EXPECT_NEAR(c.expected.g, pushed.g, 1e-6f) << c.style << " " << c.opacity;
        EXPECT_NEAR(c.expected.b, pushed.b, 1e-6f) << c.style << " " << c.opacity;
        EXPECT_NEAR(c.expected.a, pushed.a, 1e-6f) << c.style << " " << c.opacity;
    }
    // Over a background image the tint is white.
    Splash().m_SplashScreenBackgroundLandscape.instanceID = NewTexture(8, 8)->GetInstanceID();
    EXPECT_FLOAT_EQ(1.0f, GetSplashBackgroundColor().g);
}

TEST_F(SplashScreenTest, APortraitImageIsTakenOnlyOnAScreenTallerThanWide)
{
    Texture2D* landscape = NewTexture(16, 9);
    Texture2D* portrait = NewTexture(9, 16);
    Splash().m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 0.5f);
    Splash().m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.5f, 0.5f, 0.5f);
    Splash().m_SplashScreenBackgroundPortrait.instanceID = portrait->GetInstanceID();
    const Rectf wide(0.0f, 0.0f, 1920.0f, 1080.0f);
    const Rectf tall(0.0f, 0.0f, 1080.0f, 1920.0f);
    // Without a landscape image there is no image at all.
    EXPECT_EQ(nullptr, GetSplashBackgroundTexture(tall));
    Splash().m_SplashScreenBackgroundLandscape.instanceID = landscape->GetInstanceID();
    EXPECT_EQ(landscape, GetSplashBackgroundTexture(wide));
    EXPECT_FLOAT_EQ(0.5f, GetSplashBackgroundUVs(wide).height);
    EXPECT_EQ(portrait, GetSplashBackgroundTexture(tall));
    EXPECT_FLOAT_EQ(0.5f, GetSplashBackgroundUVs(tall).y);
    // A square screen is not taller than wide.
    EXPECT_EQ(landscape, GetSplashBackgroundTexture(Rectf(0.0f, 0.0f, 100.0f, 100.0f)));
}

// The drawing, on a recording device over a 1920 x 1080 screen: the background colour is halved by
// the quad (the GUI texture shader doubles it), as is every tint.
class SplashDrawingTest : public SplashScreenTest
{
protected:
    // The splash keeps its quad material from one drawing to the next, as the player does until its
    // clean-up destroys every object: the material, and the shader it was made with, stay for the
    // suite and go after its last test.
    static Shader* QuadShader()
    {
        static Shader* s_QuadShader = NewTwoStageShader("Hidden/Internal-GUITexture", 1);
        return s_QuadShader;
    }
    static void TearDownTestSuite()
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        CollectObjectsOfType(&g_MaterialClassRecord, materials, false);
        for (Object* material : materials)
        {
            if (static_cast<Material*>(material)->GetShader() == QuadShader())
                DestroyObjectNow(material);
        }
    }

    void SetUp() override
    {
        SplashScreenTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        SetScreenManager(&m_Screen);
        // The background without an image is the white texture.
        InitializeBuiltinTextures();
        m_OwnsContext = GetDefaultShaderPassContext() == nullptr;
        if (m_OwnsContext)
            CreateShaderPassContext(false);
        m_PreviousMapper = GetGlobalManagerOrNull(kScriptMapperSlot);
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Mapper->GetShaders().Add(*QuadShader());
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        Splash().m_SplashScreenAnimation = 0;
        Splash().m_SplashScreenLogoStyle = 0;
        Splash().m_SplashScreenOverlayOpacity = 0.0f;
        Splash().m_SplashScreenBackgroundColor = ColorRGBA(0.4f, 0.2f, 0.6f, 1.0f);
    }
    void TearDown() override
    {
        SetVRInterface(nullptr);
        SetGlobalManager(kScriptMapperSlot, m_PreviousMapper);
        DestroyObjectNow(m_Mapper);
        if (m_OwnsContext)
            DestroyShaderPassContext();
        SetScreenManager(nullptr);
        SetGfxDevice(m_PreviousDevice);
        *GetGraphicsCaps() = m_SavedCaps;
        EXPECT_TRUE(m_Device.withChannels) << "every quad begins with the pass's channels";
        EXPECT_FALSE(m_Device.malformed) << "every quad is four corners of a rectangle";
        SplashScreenTest::TearDown();
    }
    // The quads of one frame drawn `seconds` after the start.
    const std::vector<SplashRecordingDevice::Quad>& DrawAt(double seconds)
    {
        m_Device.Forget();
        g_Now = 100.0 + seconds;
        DrawSplashScreen(true);
        return m_Device.quads;
    }
    static void ExpectQuad(const SplashRecordingDevice::Quad& quad, const Rectf& rect, const Rectf& uvs,
                           const ColorRGBA& color, const char* what)
    {
        EXPECT_NEAR(rect.x, quad.x, 1e-3f) << what;
        EXPECT_NEAR(rect.y, quad.y, 1e-3f) << what;
        EXPECT_NEAR(rect.width, quad.width, 1e-3f) << what;
        EXPECT_NEAR(rect.height, quad.height, 1e-3f) << what;
        EXPECT_NEAR(uvs.x, quad.u, 1e-5f) << what;
        EXPECT_NEAR(uvs.y, quad.v, 1e-5f) << what;
        EXPECT_NEAR(uvs.width, quad.uvWidth, 1e-5f) << what;
        EXPECT_NEAR(uvs.height, quad.uvHeight, 1e-5f) << what;
        EXPECT_NEAR(color.r, quad.color.r, 1e-5f) << what;
        EXPECT_NEAR(color.g, quad.color.g, 1e-5f) << what;
        EXPECT_NEAR(color.b, quad.color.b, 1e-5f) << what;
        EXPECT_NEAR(color.a, quad.color.a, 1e-5f) << what;
    }
    static ColorRGBA Halved(float r, float g, float b, float a) { return ColorRGBA(r * 0.5f, g * 0.5f, b * 0.5f, a * 0.5f); }

    SplashRecordingDevice m_Device;
    SplashScreen m_Screen;

private:
    GraphicsCaps m_SavedCaps;
    GfxDevice* m_PreviousDevice = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    bool m_OwnsContext = false;
};

const Rectf kWholeTexture(0.0f, 0.0f, 1.0f, 1.0f);
const ColorRGBA kDark(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);

TEST_F(SplashDrawingTest, TheLogoFadesInAndOutOverPointEightSecondsThenTheBackgroundFadesOutSmoothly)
{
    BeginSplashScreen();
    // The engine logo (aspect 2) fits the box 0.8 x (1500, 1080) of the area (210, 0, 1500, 1080)
    // by its width: 1200 x 600, centred.
    const Rectf logo(360.0f, 240.0f, 1200.0f, 600.0f);
    struct Case
    {
        double seconds;
        // Negative: no logo is drawn.
        float logoAlpha;
        float backgroundAlpha;
    };
    const Case cases[] = {
        {0.0, -1.0f, 1.0f},
        {0.4, 0.5f, 1.0f},
        {1.0, 1.0f, 1.0f},
        {1.6, 0.5f, 1.0f},
        // The logo phase ends here: the background fades with 1 - smoothstep(2t) over 0.5 s.
        {2.0, -1.0f, 1.0f},
        {2.125, -1.0f, 0.84375f},
        {2.3, -1.0f, 0.352f},
    };
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.seconds);
        const std::vector<SplashRecordingDevice::Quad>& quads = DrawAt(c.seconds);
        ASSERT_EQ(c.logoAlpha < 0.0f ? 1u : 2u, quads.size()) << what;
        ExpectQuad(quads[0], Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), kWholeTexture, Halved(0.4f, 0.2f, 0.6f, c.backgroundAlpha),
                   what.c_str());
        if (c.logoAlpha >= 0.0f)
            ExpectQuad(quads[1], logo, kWholeTexture, Halved(kDark.r, kDark.g, kDark.b, c.logoAlpha), what.c_str());
        EXPECT_EQ((std::vector<int>(quads.size(), kPrimitiveQuads)), m_Device.primitives) << what;
        EXPECT_EQ(std::vector<uint32_t>{7u}, m_Device.clears) << what;
        EXPECT_EQ(1, m_Device.presents) << what;
    }
    EXPECT_FLOAT_EQ(0.4f, m_Device.clearColor.r) << "the clear takes the colour as set";
    EXPECT_FLOAT_EQ(1.0f, m_Device.clearDepth);
    EXPECT_EQ(0, m_Device.clearStencil);
    // Finished: still cleared and presented, nothing drawn.
    EXPECT_TRUE(DrawAt(2.5).empty());
    EXPECT_EQ(kSplashFinished, GetSplashScreenStatus().state);
    EXPECT_EQ(1, m_Device.presents);
    EXPECT_TRUE(DrawAt(2.6).empty());
    EXPECT_EQ(1u, m_Device.clears.size());
}

TEST_F(SplashDrawingTest, UserLogosTakeTheUpperThreeQuartersAndTheEngineLogoTheStripUnderThem)
{
    AddLogo(NewLogo(100, 100), 2.0f);
    BeginSplashScreen();
    const std::vector<SplashRecordingDevice::Quad>& quads = DrawAt(1.0);
    ASSERT_EQ(3u, quads.size());
    // The user logo (aspect 1) in the box 0.8 x (1500, 810) of (210, 270, 1500, 810): 648 square.
    ExpectQuad(quads[1], Rectf(636.0f, 351.0f, 648.0f, 648.0f), kWholeTexture, Halved(1.0f, 1.0f, 1.0f, 1.0f), "user logo");
    // The engine logo in the strip (210, 162, 1500, 108) at scale 1, by its height: 216 x 108.
    ExpectQuad(quads[2], Rectf(852.0f, 162.0f, 216.0f, 108.0f), kWholeTexture, Halved(kDark.r, kDark.g, kDark.b, 1.0f),
               "engine logo strip");
}

TEST_F(SplashDrawingTest, TheDollyZoomShrinksTheLogoAndTheBackgroundsWindowTowardsTheEnd)
{
    Splash().m_SplashScreenAnimation = 1;
    Texture2D* image = NewTexture(16, 9);
    Splash().m_SplashScreenBackgroundLandscape.instanceID = image->GetInstanceID();
    Splash().m_SplashScreenBackgroundLandscapeAspect = 16.0f / 9.0f;
    BeginSplashScreen();
    const std::vector<SplashRecordingDevice::Quad>& quads = DrawAt(1.0);
    ASSERT_EQ(2u, quads.size());
    // Background zoom 0.2 over a sequence of 2 s, one second in: z = 1.01 / 1.02 of the window,
    // which covers the screen exactly at this aspect.
    const float z = 1.01f / 1.02f;
    ExpectQuad(quads[0], Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), Rectf((1.0f - z) / 2.0f, (1.0f - z) / 2.0f, z, z),
               Halved(1.0f, 1.0f, 1.0f, 1.0f), "background");
    // Logo zoom 0.6, one second before the phase ends: the box shrinks by 1 / 1.03.
    const float width = 1200.0f / 1.03f;
    const float height = 600.0f / 1.03f;
    ExpectQuad(quads[1], Rectf(210.0f + (1500.0f - width) / 2.0f, (1080.0f - height) / 2.0f, width, height), kWholeTexture,
               Halved(kDark.r, kDark.g, kDark.b, 1.0f), "logo");
}

TEST_F(SplashDrawingTest, APortraitImageCoversATallScreenThroughItsOwnWindow)
{
    Splash().m_SplashScreenBackgroundLandscape.instanceID = NewTexture(16, 9)->GetInstanceID();
    Splash().m_SplashScreenBackgroundLandscapeAspect = 16.0f / 9.0f;
    Splash().m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 0.5f);
    Splash().m_SplashScreenBackgroundPortrait.instanceID = NewTexture(9, 16)->GetInstanceID();
    Splash().m_SplashScreenBackgroundPortraitAspect = 0.5f;
    Splash().m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.5f, 0.5f, 0.5f);
    BeginSplashScreen();
    // The landscape image fills the wide screen through its own window.
    ASSERT_FALSE(DrawAt(0.0).empty());
    ExpectQuad(m_Device.quads[0], Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), Rectf(0.0f, 0.0f, 1.0f, 0.5f),
               Halved(1.0f, 1.0f, 1.0f, 1.0f), "wide");
    // On 1080 x 1920 the portrait image at aspect 0.5 is 960 wide: its window keeps 960 / 1080 of its
    // height, centred.
    m_Screen.width = 1080;
    m_Screen.height = 1920;
    ASSERT_FALSE(DrawAt(0.0).empty());
    const float height = 0.5f * 960.0f / 1080.0f;
    ExpectQuad(m_Device.quads[0], Rectf(0.0f, 0.0f, 1080.0f, 1920.0f), Rectf(0.0f, 0.5f + (0.5f - height) / 2.0f, 0.5f, height),
               Halved(1.0f, 1.0f, 1.0f, 1.0f), "tall");
}

TEST_F(SplashDrawingTest, LogosThatWouldDivideByZeroAreBlankPhasesUnderTheStrip)
{
    Sprite* flat = NewLogo(64, 32);
    flat->Initialize(*NewTexture(64, 32), Rectf(0, 0, 64, 0), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1,
                     false, nullptr);
    Sprite* narrow = NewLogo(64, 32);
    narrow->Initialize(*NewTexture(64, 32), Rectf(0, 0, 0, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1,
                       false, nullptr);
    Sprite* empty = NewLogo(64, 32);
    Texture2D* sizeless = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    sizeless->ResetToDefaults();
    m_Objects.push_back(sizeless);
    empty->Initialize(*sizeless, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1, false,
                      nullptr);
    AddLogo(flat, 2.0f);
    AddLogo(narrow, 2.0f);
    AddLogo(empty, 2.0f);
    BeginSplashScreen();
    // Each phase begins at the draw that ends the one before (2 s and 4 s); the checks fall a second
    // into each phase, where a logo would be fully shown.
    for (double seconds : {1.0, 3.0, 5.0})
    {
        if (seconds > 1.0)
            DrawAt(seconds - 1.0);
        const std::vector<SplashRecordingDevice::Quad>& quads = DrawAt(seconds);
        ASSERT_EQ(static_cast<int>(seconds) / 2, GetSplashScreenStatus().logoIndex) << seconds;
        ASSERT_EQ(kSplashShowingLogos, GetSplashScreenStatus().state) << seconds;
        // The background and the engine logo strip only.
        ASSERT_EQ(2u, quads.size()) << seconds;
        EXPECT_FLOAT_EQ(162.0f, quads[1].y) << seconds;
    }
}

TEST_F(SplashDrawingTest, AHeadsetShowingItsOwnSplashHoldsTheSequenceAndDrawsNothing)
{
    SplashTestHeadset headset;
    SetVRInterface(&headset);
    BeginSplashScreen();
    EXPECT_TRUE(DrawAt(5.0).empty());
    EXPECT_EQ(0, m_Device.presents);
    EXPECT_TRUE(m_Device.clears.empty());
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenStatus().state) << "not advanced";
    // An inactive headset, or one without a splash of its own, leaves the screen to the player.
    headset.active = false;
    DrawAt(5.0);
    EXPECT_EQ(1, m_Device.presents);
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenStatus().state);
    headset.active = true;
    headset.showsSplash = false;
    DrawAt(5.1);
    EXPECT_EQ(1, m_Device.presents);
}

TEST_F(SplashDrawingTest, AnInvalidDeviceIsHandledAndNothingIsDrawnOrPresented)
{
    BeginSplashScreen();
    m_Device.valid = false;
    EXPECT_TRUE(DrawAt(1.0).empty());
    EXPECT_EQ(1, m_Device.invalidHandled);
    EXPECT_EQ(0, m_Device.presents);
    EXPECT_TRUE(m_Device.clears.empty());
}
