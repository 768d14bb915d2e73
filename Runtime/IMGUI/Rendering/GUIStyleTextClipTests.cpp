// A style's text clipping with a real font laid out by the text module: where the clip rectangle
// stands while the text is drawn, and that a text whose clipped area is empty draws nothing.
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace GUIStyleTextClipTesting
{
const bool g_MeshClassForTextClipTests = (AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks), true);

// Notes the GUI clip rectangle each time the text drawing places its view.
class ClipRecordingDevice : public GUIDrawingDevice
{
public:
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        view = matrix;
        clips.push_back(GetGUIClipRect());
    }
    const Matrix4x4f& GetViewMatrix() const override { return view; }

    Matrix4x4f view = Matrix4x4f::kIdentity;
    std::vector<Rectf> clips;
};

std::string Describe(const Rectf& r)
{
    char buffer[96];
    snprintf(buffer, sizeof(buffer), "(%g %g %g %g)", r.x, r.y, r.width, r.height);
    return buffer;
}

class GUIStyleTextClipTest : public FontTestSupport::FontTest
{
protected:
    void SetUp() override
    {
        (void)g_MeshClassForTextClipTests;
        FontTest::SetUp();
        // The font test's own device stands in for ours; the drawing must reach the recording one.
        SetGfxDevice(&m_Environment.device);
        CreateGUIDisplayStates();
        m_State = GetGUIDisplayState(0);
        m_State->clip.visibleRect = Rectf(0, 0, 400, 300);
        Shader* clipText = NewTwoStageShader("Hidden/Internal-GUITextureClipText", 1);
        m_Environment.objects.push_back(clipText);
        GetScriptMapperPtr()->GetShaders().Add(*clipText);
        InitializeTextRendering();
        m_Font = MakeDynamicFont(FontTestSupport::kDejaVuSans, 16);
        ASSERT_NE(nullptr, m_Font);
        SetGUIStyleDefaultFont(m_Font);
        m_StyleState.Construct();
        m_StyleState.textColor = ColorRGBA(1, 1, 1, 1);
    }
    void TearDown() override
    {
        SetGUIStyleDefaultFont(nullptr);
        CleanupTextRendering();
        for (Material* material : {GetGUIBlendMaterial(), GetGUIBlitMaterial(), GetGUIClipTextMaterial()})
            DestroyObjectNow(material);
        DestroyObjectNow(GetGUIClipTexture());
        DestroyGUIDisplayStates();
        FontTest::TearDown();
    }

    // The clip rectangles seen while the text was drawn (empty when nothing was drawn) and the one
    // left behind.
    std::string Draw(const Rectf& rect, const char* text)
    {
        m_Characters.assign(text, text + strlen(text));
        GUIContent content;
        content.text = m_Characters.data();
        content.textLength = static_cast<int32_t>(m_Characters.size());
        m_Environment.device.clips.clear();
        SetGUIClipRect(Rectf(1, 2, 3, 4));
        DrawStyleContent(m_Style, *m_State, rect, content, m_StyleState);
        std::string seen = m_Environment.device.clips.empty() ? "none" : Describe(m_Environment.device.clips[0]);
        return seen + " then " + Describe(GetGUIClipRect());
    }

    GUIDrawingEnvironmentOf<ClipRecordingDevice> m_Environment;
    GUIDisplayState* m_State = nullptr;
    Font* m_Font = nullptr;
    GUIStyle m_Style;
    GUIStyleState m_StyleState;
    std::vector<uint16_t> m_Characters;
};
} // namespace GUIStyleTextClipTesting
using namespace GUIStyleTextClipTesting;

TEST_F(GUIStyleTextClipTest, AnOverflowingTextIsClippedToItsShiftedContentAreaInsideTheVisibleOne)
{
    const char* kLong = "The quick brown fox jumps over the lazy dog";
    struct Case
    {
        const char* what;
        int clipping;
        Vector2f contentOffset;
        Vector2f clipOffset;
        Rectf visible;
        Rectf rect;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"overflowing, clipped to the content area", 1, {0, 0}, {0, 0}, Rectf(0, 0, 400, 300), Rectf(10, 10, 40, 40), kLong,
         "(10 10 40 40) then (0 0 400 300)"},
        {"the content and clip offsets move the area", 1, {5, 0}, {0, 3}, Rectf(0, 0, 400, 300), Rectf(10, 10, 40, 40), kLong,
         "(15 13 40 40) then (0 0 400 300)"},
        {"cut by the visible area", 1, {0, 0}, {0, 0}, Rectf(0, 0, 30, 300), Rectf(10, 10, 40, 40), kLong,
         "(10 10 20 40) then (0 0 30 300)"},
        {"outside the visible area: nothing drawn, the clip untouched", 1, {0, 0}, {0, 0}, Rectf(0, 0, 100, 300),
         Rectf(200, 10, 40, 40), kLong, "none then (1 2 3 4)"},
        {"overflowing without clipping", 0, {0, 0}, {0, 0}, Rectf(0, 0, 400, 300), Rectf(10, 10, 40, 40), kLong,
         "(0 0 400 300) then (0 0 400 300)"},
        {"clipping a text that fits", 1, {0, 0}, {0, 0}, Rectf(0, 0, 400, 300), Rectf(10, 10, 300, 40), "fox",
         "(0 0 400 300) then (0 0 400 300)"},
    };
    for (const Case& c : cases)
    {
        m_Style.m_TextClipping = c.clipping;
        m_Style.m_ContentOffset = c.contentOffset;
        m_Style.m_ClipOffset = c.clipOffset;
        m_State->clip.visibleRect = c.visible;
        EXPECT_EQ(c.expected, Draw(c.rect, c.text)) << c.what;
    }
}

TEST_F(GUIStyleTextClipTest, TheRealLayoutIsWhatDecidesTheOverflow)
{
    // Sixteen-pixel glyphs: "fox" is well under 40 wide and twenty of them are well over it, so the
    // same rectangle clips the long text and leaves the short one on the visible area.
    m_Style.m_TextClipping = 1;
    EXPECT_EQ("(0 0 400 300) then (0 0 400 300)", Draw(Rectf(10, 10, 40, 40), "fox"));
    EXPECT_EQ("(10 10 40 40) then (0 0 400 300)", Draw(Rectf(10, 10, 40, 40), "foxfoxfoxfoxfoxfoxfox"));
    // Taller than the area overflows too.
    EXPECT_EQ("(10 10 300 8) then (0 0 400 300)", Draw(Rectf(10, 10, 300, 8), "fox"));
}
