// The test plug-in's headset on the OpenGL device of the software rasteriser under the private
// display, with the build asking for single-pass stereo: the device's capabilities ask for a
// double-wide layout, the headset takes separate eyes only, so the cameras draw into a double-wide
// render set that each frame's end copies into the ring set of that frame, the left half into the
// left eye's texture and the right half into the right eye's. The pixels are read back from the
// driver.
//
// Compiled on its own: Xlib's macros break the other test files.
#include "Runtime/Camera/Rendering/Testing/BlitDisplayTestFixtures.h"

#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/VR/Module/EyeTextureManager.h"
#include "Runtime/VR/Module/VRDevice.h"
#include "Runtime/VR/Module/VRDeviceRegistry.h"
#include "Runtime/VR/Module/Testing/VRTestFixtures.h"

#include <dlfcn.h>

using namespace BlitDisplayTesting;

namespace
{
// testhmd's eyes.
constexpr int kEyeSide = 128;

class TestHeadsetResolveDisplayTest : public BlitDisplayTest
{
protected:
    void SetUp() override
    {
        BlitDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        m_SavedGraphicsCaps = *GetGraphicsCaps();
        m_Settings = new VRTestFixtures::ScopedBuildSettings();
        m_Player = ProjectSettingsTestFixtures::NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        m_Player->m_StereoRenderingPath = 1;
        SetGlobalManager(kPlayerSettingsSlot, m_Player);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            RenderTexture::SetActive(nullptr);
        if (m_Headset != nullptr)
        {
            m_Headset->Shutdown();
            delete m_Headset;
        }
        if (m_OwnsContext)
            DestroyShaderPassContext();
        if (m_Player != nullptr)
        {
            SetGlobalManager(kPlayerSettingsSlot, nullptr);
            DestroyObjectNow(m_Player);
        }
        delete m_Settings;
        if (m_Display != nullptr)
            *GetGraphicsCaps() = m_SavedGraphicsCaps;
        BlitDisplayTest::TearDown();
    }

    // The OpenGL device with its copy shaders, then "testhmd" registered by the plug-in (loaded as
    // the player loads native plug-ins) and made into an active device; null when a step fails.
    VRDevice* StartTestHeadset()
    {
        if (MakeDeviceWithCopyShaders() == nullptr)
            return nullptr;
        // The player makes the default pass context at start-up; the eye copies draw through it.
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsContext = true;
        }
        void* library = dlopen(ZANTH_VR_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        auto load = library != nullptr ? reinterpret_cast<void (*)(void*)>(dlsym(library, "ZanthPluginLoad")) : nullptr;
        if (load == nullptr)
            return nullptr;
        m_Settings->Enable({"testhmd"});
        PublishVRPluginInterface();
        load(GetPluginInterfaceTable());
        const VRDeviceDescriptor* descriptor = FindVRDevice("testhmd");
        if (descriptor == nullptr)
            return nullptr;
        m_Headset = new VRDevice(*descriptor);
        if (!m_Headset->Initialize(true))
            return nullptr;
        m_Headset->Activate();
        return m_Headset->IsDeviceActive() ? m_Headset : nullptr;
    }

    VRTestFixtures::ScopedBuildSettings* m_Settings = nullptr;
    PlayerSettings* m_Player = nullptr;
    VRDevice* m_Headset = nullptr;
    GraphicsCaps m_SavedGraphicsCaps;
    bool m_OwnsContext = false;
};

TEST_F(TestHeadsetResolveDisplayTest, TheDoubleWideRenderSetReachesTheRingsSeparateEyesHalfByHalf)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    VRDevice* headset = StartTestHeadset();
    ASSERT_NE(nullptr, headset);
    ASSERT_EQ(1, GetGraphicsCaps()->singlePassStereo) << "the OpenGL device draws single-pass stereo side by side";
    const EyeTextureManager* eyes = headset->GetEyeTextures();
    ASSERT_NE(nullptr, eyes);
    ASSERT_TRUE(eyes->IsCopyMode());
    RenderTexture* wide = eyes->GetRenderSet().textures[0];
    ASSERT_EQ(kVREyeTextureDoubleWide, eyes->GetRenderSet().layout);
    ASSERT_NE(nullptr, wide);
    EXPECT_STREQ("RTEyeTextureDoubleWide0", wide->GetName());
    ASSERT_EQ(2 * kEyeSide, wide->GetDataWidth());
    ASSERT_EQ(kEyeSide, wide->GetDataHeight());
    ASSERT_EQ(2u, eyes->GetRing().size());
    for (const EyeTextureSet& set : eyes->GetRing())
    {
        ASSERT_EQ(kVREyeTextureSeparate, set.layout);
        for (RenderTexture* eye : set.textures)
        {
            ASSERT_NE(nullptr, eye);
            ASSERT_EQ(kEyeSide, eye->GetDataWidth());
            ASSERT_EQ(kEyeSide, eye->GetDataHeight());
        }
    }

    // Frame 0: both eyes' pictures side by side in the render set, as the cameras leave them; the
    // pattern's texels differ between the halves, so a half copied into the wrong eye shows.
    Texture2D* pattern = MakePattern(2 * kEyeSide, kEyeSide);
    ShaderPassContext context(false);
    headset->BeginFrame();
    ASSERT_EQ(wide, eyes->GetEyeTexture(1)) << "both eyes draw into the one double-wide texture";
    ASSERT_EQ(&eyes->GetRing()[0], eyes->GetTargetSet());
    Graphics::Blit(context, pattern, wide);
    headset->EndFrame();
    headset->PostPresent();
    const auto leftHalf = [](int x, int y) { return PatternAt(x, y); };
    const auto rightHalf = [](int x, int y) { return PatternAt(x + kEyeSide, y); };
    const EyeTextureSet& first = eyes->GetRing()[0];
    EXPECT_EQ(std::vector<std::string>{},
              Mismatches(ReadTexture(*m_Device, first.textures[0]), kEyeSide, kEyeSide, kEyeSide, leftHalf));
    EXPECT_EQ(std::vector<std::string>{},
              Mismatches(ReadTexture(*m_Device, first.textures[1]), kEyeSide, kEyeSide, kEyeSide, rightHalf));

    // Frame 1 goes into the ring's second set and leaves the first as it was.
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    headset->BeginFrame();
    ASSERT_EQ(&eyes->GetRing()[1], eyes->GetTargetSet());
    Paint(*wide, color);
    headset->EndFrame();
    const EyeTextureSet& second = eyes->GetRing()[1];
    for (RenderTexture* eye : second.textures)
    {
        const Pixels pixels = ReadTexture(*m_Device, eye);
        for (const auto& at : {std::array<int, 2>{0, 0}, {64, 64}, {127, 127}, {0, 127}})
            EXPECT_EQ(kClearBytes, At(pixels, at[0], at[1], kEyeSide)) << eye->GetName() << " " << at[0] << "," << at[1];
    }
    EXPECT_EQ(std::vector<std::string>{},
              Mismatches(ReadTexture(*m_Device, first.textures[1]), kEyeSide, kEyeSide, kEyeSide, rightHalf));
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}
} // namespace
