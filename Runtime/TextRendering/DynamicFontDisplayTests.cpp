// The built-in font of the sample data folder on the OpenGL device of the private display: a child
// run of this program, with the texture dump preloaded, requests "Zanth" at size 32 and swaps; the
// dump's level 0 of the font texture holds coverage inside each glyph's rectangle and none in its
// padding.
//
// GoogleTest and the font headers come before Xlib, whose macros break GoogleTest's templates and
// whose Font type takes the name of the engine's class: Xlib's is renamed while its headers are read.
#include <gtest/gtest.h>

#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tools/Testing/ConsoleCapture.h"

#define Font XlibFont
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"

#include <GL/glx.h>
#undef Font

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

using namespace FontTestSupport;

namespace dynamic_font_display_tests
{
const char* const kChildVariable = "ZANTH_TEXT_RENDERING_DISPLAY_CHILD";
const char* const kText = "Zanth";

bool IsChild()
{
    return getenv(kChildVariable) != nullptr;
}

bool NoGLXExtensionsForFonts(const char*)
{
    return false;
}

// One texture of the dump: sides and level 0 as RGBA bytes (Alpha 8 lives in GL's red channel).
struct DumpedTexture
{
    int width = 0;
    int height = 0;
    int depth = 0;
    std::vector<uint8_t> bytes;

    uint8_t Coverage(int x, int y) const { return bytes[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool ReadDumpedTexture(const std::string& path, const std::string& wanted, DumpedTexture& texture)
{
    std::istringstream lines(ReadWholeFileForTest(path));
    std::string label;
    std::string hex;
    while (lines >> label >> texture.width >> texture.height >> texture.depth >> hex)
    {
        if (label != wanted)
            continue;
        texture.bytes.clear();
        for (size_t at = 0; at + 1 < hex.size(); at += 2)
            texture.bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
        return texture.bytes.size() == static_cast<size_t>(texture.width) * texture.height * 4;
    }
    return false;
}

// What the child prints of each glyph: its texel rectangle, the padding inside it and its turn.
struct GlyphRectangle
{
    char character;
    int x0, y0, x1, y1, padding;
};

TEST(DynamicFontDisplay, TheBuiltinFontsGlyphsReachTheOpenGLTextureWithEmptyPadding)
{
    if (IsChild())
        GTEST_SKIP() << "the child case runs below";
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string dump = folder + "/textures.txt";
    // The sanitizer runtime would refuse to follow the preloaded tool.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    const std::string sanitizerOptions = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    const ChildProcessResult run = RunInChildProcess([&] {
        alarm(480);
        setenv(kChildVariable, "1", 1);
        setenv("DISPLAY", server.Name().c_str(), 1);
        setenv("LD_PRELOAD", ZANTH_TEXTURE_DUMP_LIBRARY_PATH, 1);
        setenv("ZANTH_TEXTURE_DUMP_FILE", dump.c_str(), 1);
        setenv("ZANTH_TEXTURE_DUMP_NAMES", "Arial.ttf", 1);
        setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
        execl(self, self, "--gtest_filter=DynamicFontDisplayChild.*", static_cast<char*>(nullptr));
        _exit(91);
    });
    ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
    ASSERT_EQ(0, run.exitStatus) << run.standardOutput << run.standardError;

    std::vector<GlyphRectangle> glyphs;
    std::istringstream lines(run.standardOutput);
    std::string word;
    bool materialSamplesTexture = false;
    while (lines >> word)
    {
        if (word == "GLYPH")
        {
            GlyphRectangle glyph = {};
            lines >> glyph.character >> glyph.x0 >> glyph.y0 >> glyph.x1 >> glyph.y1 >> glyph.padding;
            glyphs.push_back(glyph);
        }
        else if (word == "MATERIAL_SAMPLES_TEXTURE")
            materialSamplesTexture = true;
    }
    ASSERT_EQ(5u, glyphs.size()) << run.standardOutput;
    EXPECT_TRUE(materialSamplesTexture) << run.standardOutput;

    DumpedTexture texture;
    ASSERT_TRUE(ReadDumpedTexture(dump, "Arial.ttf", texture)) << run.standardOutput;
    EXPECT_EQ(256, texture.width);
    EXPECT_EQ(256, texture.height);
    for (const GlyphRectangle& glyph : glyphs)
    {
        SCOPED_TRACE(glyph.character);
        ASSERT_EQ(1, glyph.padding);
        ASSERT_LT(glyph.x0 + 2, glyph.x1);
        ASSERT_LT(glyph.y0 + 2, glyph.y1);
        ASSERT_LE(glyph.x1, texture.width);
        ASSERT_LE(glyph.y1, texture.height);
        int covered = 0;
        for (int y = glyph.y0; y < glyph.y1; ++y)
            for (int x = glyph.x0; x < glyph.x1; ++x)
            {
                const bool padding = x == glyph.x0 || y == glyph.y0 || x == glyph.x1 - 1 || y == glyph.y1 - 1;
                if (padding)
                    ASSERT_EQ(0, texture.Coverage(x, y)) << x << "," << y;
                else if (texture.Coverage(x, y) != 0)
                    ++covered;
            }
        EXPECT_GT(covered, 20);
    }
    RemoveFolderForTest(folder);
}

// The child: the OpenGL device on a window of the parent's display, the sample's built-in
// resources, the request, a swap for the dump.
TEST(DynamicFontDisplayChild, RequestTheTextAndSwap)
{
    if (!IsChild())
        GTEST_SKIP() << "run by DynamicFontDisplay in a child process";
    Display* display = XOpenDisplay(getenv("DISPLAY"));
    ASSERT_NE(nullptr, display);
    if (!HasFileSystem())
        CreateFileSystem();
    CreateAsyncReadManager();
    InitializeFastPropertyNames();
    GLXTestWindow window;
    ASSERT_TRUE(window.Open(display, false));
    SetGLXContextHandleQuery(nullptr);
    SetGLProcLookup(nullptr);
    CreateTextureIdMap();
    ASSERT_NE(nullptr, window.MakeCoreMaster(4, 5, true));
    GLDetectionOptions options = GetDefaultGLDetectionOptions();
    options.hasGLXExtension = &NoGLXExtensionsForFonts;
    options.drmDeviceFolder = "/nonexistent";
    GfxDeviceGLES* device = nullptr;
    {
        QuietConsole quiet;
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
    }
    ASSERT_NE(nullptr, device);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    CopyGraphicsCapsToTextureDeviceCaps();
    // Both capabilities the font runtime reads are clear on OpenGL: glyphs go up as sub-images.
    ASSERT_FALSE(GetGraphicsCaps()->updatesTexturesThroughPixelCopy);
    ASSERT_FALSE(GetGraphicsCaps()->hasBGRAVertexColors);

    const std::string file = std::string(ZANTH_SAMPLE_DATA_FOLDER) + "/Resources/zanth default resources";
    PersistentObjectManager* manager = GetPersistentObjectManager();
    manager->Lock();
    manager->SetPathRemap("library/zanth default resources", file);
    manager->Unlock();
    InitializeBuiltinResources();
    Object* object = GetBuiltinResourceManager()->GetResource(&g_FontClassRecord, "Arial.ttf");
    ASSERT_NE(nullptr, object);
    Font& font = *static_cast<Font*>(object);
    FontImpl& impl = *font.GetImpl();
    const std::vector<uint16_t> text = Utf16(kText);
    ASSERT_TRUE(impl.RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 32, 1.0f, 0, nullptr));
    for (uint16_t character : text)
    {
        Rectf vert, uv;
        bool flipped = false;
        impl.GetCharacterRenderInfo(character, 32, 0, 1.0f, vert, uv, flipped, nullptr);
        const float width = static_cast<float>(impl.m_TexWidth);
        const float height = static_cast<float>(impl.m_TexHeight);
        printf("GLYPH %c %d %d %d %d %d\n", static_cast<char>(character), static_cast<int>(lroundf(uv.x * width)),
               static_cast<int>(lroundf((uv.y + uv.height) * height)), static_cast<int>(lroundf((uv.x + uv.width) * width)),
               static_cast<int>(lroundf(uv.y * height)), impl.m_CharacterPadding);
    }

    // A dynamic font made from names, on a device that takes "Font.shader": its material samples
    // its texture.
    dynamic_array<InlineString> names(kMemTest);
    names.push_back(InlineString("DejaVu Sans", kMemTest));
    Font* made = CreateDynamicFont(names, 20);
    ASSERT_NE(nullptr, made);
    Object* material = Object::FindByInstanceID(made->GetMaterial());
    ASSERT_NE(nullptr, material);
    Texture* sampled = static_cast<Material*>(material)->GetTexture(PropertyNameToIndex("_MainTex"));
    if (sampled != nullptr && sampled->GetInstanceID() == made->GetTexture())
        printf("MATERIAL_SAMPLES_TEXTURE\n");
    fflush(stdout);

    glXSwapBuffers(display, window.window);
    device->FinishRendering();
    _exit(testing::Test::HasFailure() ? 1 : 0);
}
} // namespace dynamic_font_display_tests
