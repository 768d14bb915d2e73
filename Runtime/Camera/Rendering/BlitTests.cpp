// Blits on a recording device over shaders built in memory: pass choice and its message, the
// binding rule, the quad's texture coordinates (flipped sources, lightmap data rectangles, multi-tap
// offsets) and the copy materials' absence.
#include "Runtime/Camera/Rendering/Blit.h"

#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

const bool g_BlitTextureClasses = (AddCoreClassHookInstallerForTests(&InstallTextureClassHooks), true);

struct BlitVertex
{
    std::array<float, 3> position;
    // Per unit 0-7; the all-units call fills each.
    std::array<std::array<float, 2>, 8> texCoords;
};

// Records the quads, the per-unit coordinates, target bindings and the sheets the blits apply.
class BlitRecordingDevice : public RecordingPassDevice
{
public:
    void ImmediateBegin(int, const void*) override { quads.emplace_back(); }
    void ImmediateTexCoordAll(float x, float y, float) override
    {
        for (auto& unit : m_TexCoords)
            unit = {x, y};
    }
    void ImmediateTexCoord(int unit, float x, float y, float) override
    {
        if (unit >= 0 && unit < 4)
            m_TexCoords[unit] = {x, y};
    }
    void ImmediateVertex(float x, float y, float z) override { quads.back().push_back(BlitVertex{{x, y, z}, m_TexCoords}); }
    void ImmediateEnd() override {}
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override
    {
        ++bindings;
        RecordingPassDevice::SetRenderTargetsPlatform(setup);
    }
    bool HasActiveRandomWriteTargets() const override { return randomWrite; }
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override { ++sheets; }

    std::vector<std::vector<BlitVertex>> quads;
    int bindings = 0;
    int sheets = 0;
    bool randomWrite = false;

private:
    std::array<std::array<float, 2>, 8> m_TexCoords{};
};

// A texture whose data fills only part of its device texture, as lightmaps of format 6 do.
class PaddedTexture : public Texture
{
public:
    PaddedTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_TextureClassRecord; }
    int GetGLWidth() const override { return 256; }
    int GetGLHeight() const override { return 128; }
    int GetDataWidth() const override { return 200; }
    int GetDataHeight() const override { return 64; }
    int GetDimension() const override { return 2; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView&, int, bool, int) const override { return false; }
};

class BlitTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        GetTextureDeviceCaps().maxTextureSize = 4096;
        GetTextureDeviceCaps().maxRenderTextureSize = 4096;
        GetGraphicsCaps()->maxTextureSize = 4096;
        GetGraphicsCaps()->maxRenderTextureSize = 4096;
        SetGfxDevice(&blits);
        SetRealGfxDevice(&blits);
        mainTex.Init("_MainTex");
        blurOffsets.Init("_BlurOffsets");
    }
    void TearDown() override
    {
        RenderSurfaceBase* backBuffer = nullptr;
        SetRenderTargets(1, &backBuffer, nullptr, nullptr, 0, -1, 0, 0);
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        ParsedShaderFixture::TearDown();
    }
    // A shader of `passes` passes with a _MainTex property, and a material named after it.
    Material* NewMaterial(const char* name, int passes)
    {
        SerializedSubShader subShader;
        for (int i = 0; i < passes; ++i)
            subShader.m_Passes.push_back(StoredPass(i == 0 ? "First" : "Next", nullptr));
        Shader* shader = NewShader();
        PrepareStored(*shader, name, {subShader}, "");
        shader->GetStoredForm()->m_PropInfo.AddTextureProperty("_MainTex", "Texture", dynamic_array<InlineString>(kMemTempAlloc),
                                                               "white", 2);
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetName(name);
        m_Objects.push_back(material);
        return material;
    }
    RenderTexture* NewRenderTexture(int width, int height)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_Objects.push_back(texture);
        return texture;
    }
    void BlitThrough(Material& material, Texture* source, RenderTexture* destination, int pass, int blitFlags)
    {
        const float scale[2] = {1.0f, 1.0f};
        const float offset[2] = {0.0f, 0.0f};
        Graphics::BlitMaterial(context, source, destination, material, pass, blitFlags, -1, scale, offset);
    }

    BlitRecordingDevice blits;
    ShaderPassContext context{false};
    FastPropertyName mainTex;
    FastPropertyName blurOffsets;
    std::vector<Object*> m_Objects;
    TextureDeviceCaps m_SavedTextureCaps;
};

TEST_F(BlitTest, AnInvalidPassIsReportedWithItsMaterialAndDrawsNothingWhileMinusOneDrawsEveryPass)
{
    Material* material = NewMaterial("Two Passes", 2);
    LogCapture log;
    BlitThrough(*material, nullptr, nullptr, 7, kBlitBindTarget);
    EXPECT_EQ(1, log.Count("Invalid pass number (7) for Graphics.Blit (Material \"Two Passes\" with 2 passes)"));
    EXPECT_TRUE(blits.quads.empty());
    EXPECT_EQ(0, blits.bindings);

    BlitThrough(*material, nullptr, nullptr, -1, 0);
    ASSERT_EQ(2u, blits.quads.size());
    for (const std::vector<BlitVertex>& quad : blits.quads)
        ASSERT_EQ(4u, quad.size());
    // The unit square at z 0.1, corners anticlockwise from the origin.
    EXPECT_EQ((std::array<float, 3>{0.0f, 0.0f, 0.1f}), blits.quads[0][0].position);
    EXPECT_EQ((std::array<float, 3>{1.0f, 1.0f, 0.1f}), blits.quads[0][2].position);
    BlitThrough(*material, nullptr, nullptr, 1, 0);
    EXPECT_EQ(3u, blits.quads.size());
}

TEST_F(BlitTest, TheDestinationIsBoundWhenAskedOrWhenRandomWriteTargetsAreBound)
{
    Material* material = NewMaterial("Copy", 1);
    RenderTexture* destination = NewRenderTexture(16, 16);
    struct Case
    {
        const char* what;
        int blitFlags;
        bool randomWrite;
        int bindings;
    };
    const Case cases[] = {
        {"flags 0 draw into what is bound", 0, false, 0},
        {"flag 1 binds", kBlitBindTarget, false, 1},
        {"random-write targets force the binding", 0, true, 1},
    };
    for (const Case& c : cases)
    {
        blits.bindings = 0;
        blits.randomWrite = c.randomWrite;
        BlitThrough(*material, nullptr, destination, 0, c.blitFlags);
        EXPECT_EQ(c.bindings, blits.bindings) << c.what;
        if (c.bindings > 0)
        {
            ASSERT_NE(nullptr, destination->GetColorSurfaceHandle()) << c.what;
            EXPECT_EQ(destination->GetColorSurfaceHandle(), blits.GetActiveRenderColorSurface(0)) << c.what;
        }
    }
}

TEST_F(BlitTest, TheQuadsCoordinatesFollowTheSourcesFlipAndDataRectangle)
{
    Material* material = NewMaterial("Copy", 1);
    RenderTexture* flipped = NewRenderTexture(16, 16);
    ASSERT_TRUE(flipped->EnsureCreated());
    flipped->SetFlipState(false);
    ASSERT_LT(flipped->GetTexelSize().y, 0.0f);
    // Never registered: the blit reads only its sizes and lightmap format.
    PaddedTexture paddedTexture(kMemBaseObject, kCreateUnregistered);
    PaddedTexture* padded = &paddedTexture;
    padded->SetLightmapFormat(6);

    BlitThrough(*material, flipped, nullptr, 0, 0);
    BlitThrough(*material, padded, nullptr, 0, 0);
    ASSERT_EQ(2u, blits.quads.size());
    // Flipped: t runs from 1 at the bottom edge to 0 at the top.
    EXPECT_EQ((std::array<float, 2>{0.0f, 1.0f}), blits.quads[0][0].texCoords[0]);
    EXPECT_EQ((std::array<float, 2>{0.0f, 0.0f}), blits.quads[0][1].texCoords[0]);
    // 200 of 256 texels across, 64 of 128 up.
    EXPECT_EQ((std::array<float, 2>{0.78125f, 0.5f}), blits.quads[1][2].texCoords[0]);
    EXPECT_EQ((std::array<float, 2>{0.0f, 0.0f}), blits.quads[1][0].texCoords[0]);
}

TEST_F(BlitTest, MultiTapOffsetsGoToOneUnitEachAndTheMaterialsMainTextureIsClearedAfter)
{
    Material* material = NewMaterial("Blur", 1);
    RenderTexture* source = NewRenderTexture(512, 256);
    ASSERT_TRUE(source->EnsureCreated());
    RenderTexture* destination = NewRenderTexture(64, 64);
    material->SetTexture(mainTex.index, source);
    ASSERT_EQ(source, material->GetTexture(mainTex.index));
    const float offsets[] = {1.0f, 2.0f, -3.0f, 4.0f, 5.0f, -6.0f, 7.0f, 8.0f, 100.0f, 100.0f};
    Graphics::BlitMultiTap(context, source, destination, *material, 5, offsets, -1);
    EXPECT_EQ(1, blits.bindings);
    ASSERT_EQ(1u, blits.quads.size());
    ASSERT_EQ(4u, blits.quads[0].size());
    for (int unit = 0; unit < 4; ++unit)
    {
        const std::array<float, 2> expected = {offsets[2 * unit] / 512.0f, offsets[2 * unit + 1] / 256.0f};
        EXPECT_EQ(expected, blits.quads[0][0].texCoords[unit]) << "unit " << unit;
    }
    // Corner 3 at (1, 1).
    EXPECT_EQ((std::array<float, 2>{1.0f + 1.0f / 512.0f, 1.0f + 2.0f / 256.0f}), blits.quads[0][2].texCoords[0]);
    EXPECT_EQ(nullptr, material->GetTexture(mainTex.index));
    const ColorRGBA kept = material->GetColor(blurOffsets.index);
    EXPECT_EQ((std::array<float, 4>{1.0f, 2.0f, 0.0f, 0.0f}), (std::array<float, 4>{kept.r, kept.g, kept.b, kept.a}));
}

TEST_F(BlitTest, MultiTapWithoutOffsetsKeepsZeroOffsetsAndDrawsPlainCorners)
{
    Material* material = NewMaterial("Blur", 1);
    RenderTexture* source = NewRenderTexture(32, 32);
    ASSERT_TRUE(source->EnsureCreated());
    source->SetFlipState(false);
    Graphics::BlitMultiTap(context, source, nullptr, *material, 0, nullptr, -1);
    ASSERT_EQ(1u, blits.quads.size());
    EXPECT_EQ(4u, blits.quads[0].size());
    const ColorRGBA kept = material->GetColor(blurOffsets.index);
    // Flipped: vBottom is 1.
    EXPECT_EQ((std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}), (std::array<float, 4>{kept.r, kept.g, kept.b, kept.a}));
}

TEST_F(BlitTest, AMaterialWithoutItsShaderDrawsNothing)
{
    Material* material = Material::CreateMaterial(nullptr, 0);
    m_Objects.push_back(material);
    RenderTexture* source = NewRenderTexture(8, 8);
    BlitThrough(*material, source, nullptr, -1, kBlitBindTarget);
    Graphics::BlitMultiTap(context, source, nullptr, *material, 0, nullptr, -1);
    EXPECT_TRUE(blits.quads.empty());
    EXPECT_EQ(0, blits.bindings);
}

TEST_F(BlitTest, WithoutTheCopyShadersEveryBlitLogsAndDrawsNothing)
{
    RenderTexture* source = NewRenderTexture(8, 8);
    LogCapture log;
    Graphics::Blit(context, source, nullptr);
    Graphics::Blit(context, nullptr, nullptr);
    EXPECT_EQ(nullptr, GetBlitCopyMaterial());
    EXPECT_EQ(nullptr, GetBlitCopyDepthMaterial());
    EXPECT_GE(log.Count("Unable to use Blit. Shader is not yet initialized!"), 3);
    EXPECT_TRUE(blits.quads.empty());
}

TEST_F(BlitTest, WhileAFilterStepRunsTheChainDestinationKeepsTheSourcesDepth)
{
    RenderTexture* source = NewRenderTexture(16, 16);
    source->SetDepthFormat(2);
    RenderTexture* sameSize = NewRenderTexture(16, 16);
    sameSize->SetDepthFormat(2);
    RenderTexture* otherSize = NewRenderTexture(8, 8);
    otherSize->SetDepthFormat(2);
    for (RenderTexture* texture : {source, sameSize, otherSize})
        ASSERT_TRUE(texture->EnsureCreated());
    ImageEffectStepState& state = GetImageEffectStepState();
    const ImageEffectStepState saved = state;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    for (RenderTexture* destination : {sameSize, otherSize})
    {
        state = ImageEffectStepState{true, source, destination};
        ASSERT_TRUE(GetBlitTargetSurfaces(destination, color, depth));
        EXPECT_EQ(destination->GetColorSurfaceHandle(), color);
        EXPECT_EQ(destination == sameSize ? source->GetDepthSurfaceHandle() : destination->GetDepthSurfaceHandle(), depth);
    }
    // Outside a step the texture's own surfaces.
    state = ImageEffectStepState{false, source, sameSize};
    ASSERT_TRUE(GetBlitTargetSurfaces(sameSize, color, depth));
    EXPECT_EQ(sameSize->GetDepthSurfaceHandle(), depth);
    ASSERT_TRUE(GetBlitTargetSurfaces(nullptr, color, depth));
    EXPECT_EQ(blits.GetBackBufferColorSurface(), color);
    state = saved;
}
} // namespace
